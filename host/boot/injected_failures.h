// What became of each failure a board's [fail] table and --fail asked for, and of each answer
// its [[bmc.answer]] entries changed: whether the call or the request was ever made, or the
// boot never got that far.
#pragma once

#include "../board/board_config.h"
#include "boot_report.h"

namespace boardsim {

// Fills `report.injected` from the service calls in the report's traces; the boot must have
// recorded service calls (TraceKinds::services), or nothing will be seen to fire.
void NoteInjectedFailures(const FailPlan &fail, BootReport &report);

// "AllocatePool call 999 (the boot made 212 calls of it)" for every failure that never fired.
std::vector<std::string> UnfiredFailures(const BootReport &report);

// Fills `report.bmcAnswers` from the requests the BMC was asked. An answer to a request the
// transport failed (transport_error) never fires.
void NoteBmcAnswers(const BmcConfig &bmc, BootReport &report);

// "request 9 (the boot made 4 requests)" for every [[bmc.answer]] that never fired.
std::vector<std::string> UnfiredBmcAnswers(const BootReport &report);

}  // namespace boardsim
