// The one reader of a run of sections: a firmware file's data, a GUID-defined section's data, or
// what a compressed section decodes to. Sections follow one another, each starting 4-byte
// aligned; the last one ends the run exactly (bytes after it are the padding that makes the DXE
// core skip a file without a word, and are refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pi_layout.h"

namespace firmware_volume {

// One section; offset and size are within the bytes it was read from and cover the whole section.
struct Section {
  uint8_t type;
  size_t offset;
  size_t size;
  size_t headerSize;  // 4, or 8 for a section of the extended-size header
  std::span<const uint8_t> Bytes(std::span<const uint8_t> run) const { return run.subspan(offset, size); }
  std::span<const uint8_t> Body(std::span<const uint8_t> run) const {
    return run.subspan(offset + headerSize, size - headerSize);
  }
};

// How strictly a run is read.
enum class SectionRules {
  // A run of an image that is only read: its layout is checked, its contents are not judged.
  kLayout,
  // A file that is shipped or added to an image: its layout, and also no extended-size header on
  // a section whose size fits the 24-bit one, a well-formed DXE_DEPEX, and a UI section that
  // holds a NUL-terminated UTF-16 name.
  kShipped,
};

// Reads the sections of BYTES from START to its end (offsets count from the start of BYTES).
// Refuses, with ERROR set ("section at 0x...: what is wrong"), a header cut short, a size smaller
// than its header or running past the end, and anything after the last section.
std::optional<std::vector<Section>> ReadSections(std::span<const uint8_t> bytes, size_t start, SectionRules rules,
                                                 std::string &error);
// The sections of RUN, every one of them checked for its layout only.
inline std::optional<std::vector<Section>> ReadSections(std::span<const uint8_t> run, std::string &error) {
  return ReadSections(run, 0, SectionRules::kLayout, error);
}

// Whether the data of a file of this type is a run of sections.
inline bool IsSectionedFileType(uint8_t type) { return type >= kFileTypeFreeform && type <= 0x0F; }

// The header of a GUID-defined section past its common header.
struct GuidDefined {
  GuidBytes guid;
  size_t dataOffset;  // from the start of the section
  uint16_t attributes;
};
// Reads the GUID-defined header of SECTION (the section's whole bytes).
std::optional<GuidDefined> ReadGuidDefined(std::span<const uint8_t> section, size_t headerSize, std::string &error);

// The name a UI section's data holds, in ASCII; "?" for anything beyond it.
std::string UiSectionText(std::span<const uint8_t> data);

}  // namespace firmware_volume
