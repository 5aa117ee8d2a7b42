// The fault sweep's result as text: calls swept and faults found, by driver.
#pragma once

#include <string>

#include "../boot/fault_sweep.h"

namespace boardsim {

// The summary: calls swept, faults found, by driver; with `detail`, every call and finding.
std::string SweepSummary(const SweepResult &result, bool detail);

}  // namespace boardsim
