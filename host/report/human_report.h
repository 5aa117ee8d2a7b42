// The report a firmware engineer reads after `boardsim boot`.
#pragma once

#include <string>

#include "../boot/boot_report.h"

namespace boardsim {

struct TraceSelection {
  bool mmio = false;
  bool services = false;  // boot, runtime and protocol services ("bs")
  bool bmc = false;
  bool pool = false;
  bool any() const { return mmio || services || bmc || pool; }
};

// Parses "mmio,bs,bmc,pool"; false with the unknown word in `error`.
bool ParseTraceSelection(const std::string &text, TraceSelection &selection, std::string &error);

std::string HumanReport(const BootReport &report, const TraceSelection &trace);

}  // namespace boardsim
