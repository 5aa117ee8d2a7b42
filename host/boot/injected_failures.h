// What became of each failure a board's [fail] table and --fail asked for: whether the call
// was ever made and failed, or the boot never got that far.
#pragma once

#include "../board/board_config.h"
#include "boot_report.h"

namespace boardsim {

// Fills `report.injected` from the service calls in the report's traces; the boot must have
// recorded service calls (TraceKinds::services), or nothing will be seen to fire.
void NoteInjectedFailures(const FailPlan &fail, BootReport &report);

// "AllocatePool call 999 (the boot made 212 calls of it)" for every failure that never fired.
std::vector<std::string> UnfiredFailures(const BootReport &report);

}  // namespace boardsim
