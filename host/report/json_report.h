// The JSON boot report: the interface scripts and tools read.
#pragma once

#include <nlohmann/json.hpp>

#include "../boot/boot_report.h"

namespace boardsim {

nlohmann::ordered_json JsonReport(const BootReport &report);
// The report as text. Console bytes that are not UTF-8 are replaced, never a failure.
std::string JsonReportText(const BootReport &report);

// Any JSON report as text, indented, with a final line feed; text that is not UTF-8 is
// replaced, never a failure.
std::string JsonText(const nlohmann::ordered_json &report);

}  // namespace boardsim
