// The fault sweep's result as text: calls swept and faults found, by driver, and by board type
// for a sweep over a range of them.
#pragma once

#include <string>

#include "../boot/fault_sweep.h"

namespace boardsim {

// The summary: calls swept, faults found, by driver; with `detail`, every call and finding.
std::string SweepSummary(const SweepResult &result, bool detail);

// The whole report of a sweep run: its title, then the summary of the board's sweep, or for a
// range of board types a row per type (calls swept, faults found), the summary of every type
// that had faults (of every type with `detail`) and the totals. A part of a run says which.
std::string SweepRunText(const SweepRun &run, bool detail);

}  // namespace boardsim
