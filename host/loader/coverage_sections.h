// Where a host image keeps the fuzzer's coverage counters and tables. They share the image's
// writable segment with its globals, but belong to the fuzzer: restoring the image for a boot
// must leave them alone, or a reset within one fuzz input wipes what the boots before it
// covered, and every boot copies tables that never change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

struct AddressRange {
  uintptr_t begin = 0, end = 0;  // [begin, end), as linked (add the image's load bias)
};

// The sections of the ELF file at PATH whose names begin "__sancov_", sorted by address;
// none when the file has none or cannot be read as a 64-bit ELF file.
std::vector<AddressRange> CoverageSections(const std::string &path);

}  // namespace boardsim
