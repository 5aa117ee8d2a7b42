// Number and byte texts shared by the board file and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim {

// The value of one hex digit, or -1.
int HexDigitValue(char c);

// Hex bytes as board files write them ("00 01", "0001"): two digits per byte, whitespace allowed
// between bytes but not inside one. On failure `error` says why and `out` is unchanged.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t> &out, std::string &error);

// An unsigned 64-bit integer in decimal or with a 0x prefix; no sign, no separators.
bool ParseUnsigned(std::string_view text, uint64_t &out);

}  // namespace boardsim
