// Fault injection given on the command line (--fail), on top of a board's [fail] table.
#pragma once

#include <string>
#include <string_view>

#include "board_config.h"

namespace boardsim {

// A service name may be anything a [fail] key may be, except that it cannot hold the characters
// that separate the parts of a --fail failure rule.
bool IsFailServiceName(std::string_view name);

// Merges "Name:N[,N...]" (e.g. "AllocatePool:3", "LocateHandleBuffer:1,2") into `fail`: call
// numbers are 1-based, decimal or 0x hex, and the list stays ascending without repeats. On
// failure `error` says why and `fail` is unchanged.
bool ParseFailureRule(std::string_view rule, FailPlan &fail, std::string &error);

// Adds call numbers to one service's list, keeping it ascending without repeats.
void MergeFailCalls(std::vector<uint32_t> &calls, const std::vector<uint32_t> &more);

}  // namespace boardsim
