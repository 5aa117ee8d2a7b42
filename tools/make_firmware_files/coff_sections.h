// Reads a named section of a COFF object file (what clang writes for a UEFI target): how the
// build takes a driver's dependency bytes and file GUID from the object of its module file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace make_firmware_files {

// The raw data of the one section called NAME (at most 8 characters) in OBJECT. Refuses, with
// ERROR set, a file that is not a COFF object, a section that runs out of the file, and a name
// found no time or more than once.
std::optional<std::vector<uint8_t>> CoffSection(std::span<const uint8_t> object, const std::string &name,
                                                std::string &error);

}  // namespace make_firmware_files
