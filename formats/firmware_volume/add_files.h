// Adds firmware files to the DXE volume of a firmware image: the whole work of `fwimage add`,
// on bytes in memory.
#pragma once

#include <cstddef>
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

// What an addition did, for the line fwimage prints.
struct AddSummary {
  size_t filesAdded = 0;
  size_t freeBefore = 0;    // bytes of the DXE volume's free space before
  size_t freeAfter = 0;     // and after
  size_t lengthBefore = 0;  // the DXE volume's length before
  size_t lengthAfter = 0;   // and after (larger when it grew)
};

// A copy of IMAGE whose DXE volume also holds FILES (whole firmware files), placed after its last
// file; the LZMA section around it is encoded anew and every size and checksum on the way is set.
// Refuses, with ERROR set to "NAME: what is wrong", an unknown image or one damaged anywhere
// (ReadImage refuses it), a damaged input
// file, a file of a type the DXE volume must not hold or a driver without an image, an image for
// another processor than the image's DXE core, a file GUID the image already holds, and files that
// do not fit. A DXE volume grows only when nothing follows it in its compressed section and no
// other volume shares that section (an image whose early phases copy each such volume into a
// region of fixed size, as OVMF's do, cannot take a larger one). SUMMARY, when given, is filled.
std::optional<std::vector<uint8_t>> AddFiles(const NamedBytes &image, std::span<const NamedBytes> files,
                                             std::string &error, AddSummary *summary = nullptr);

}  // namespace firmware_volume
