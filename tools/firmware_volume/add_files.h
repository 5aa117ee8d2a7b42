// Adds firmware files to the DXE volume of a firmware image: the whole work of `fwimage add`,
// on bytes in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace firmware_volume {

// Bytes and the name (a path) that messages give them.
struct NamedBytes {
  std::string name;
  std::span<const uint8_t> bytes;
};

// A copy of IMAGE whose DXE volume also holds FILES (whole firmware files), placed after its last
// file; the LZMA section around it is encoded anew and every size and checksum on the way is set.
// Refuses, with ERROR set to "NAME: what is wrong", a damaged or unknown image, a damaged input
// file, a file GUID the image already holds, and files that do not fit.
std::optional<std::vector<uint8_t>> AddFiles(const NamedBytes &image, std::span<const NamedBytes> files,
                                             std::string &error);

}  // namespace firmware_volume
