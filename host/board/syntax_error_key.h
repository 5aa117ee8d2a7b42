// toml++ reports a syntax error (a malformed number, bad UTF-8, ...) with its line but without
// the key it belongs to. The board reader names the key in every refusal, so it recovers it here.
#pragma once

#include <string>
#include <string_view>

namespace boardsim::board_file {

// The dotted key path in force at `line` (1-based) of a TOML text: the table header above it
// ("disk[1]" for the second [[disk]]) and the nearest key assigned on or above that line within
// the table. A best effort on text that failed to parse; empty when nothing is found.
std::string KeyAtLine(std::string_view text, int line);

}  // namespace boardsim::board_file
