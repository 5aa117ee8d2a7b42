// A driver's firmware file: building one from its dependency, its PE32 image and its name, and
// the strict check of any firmware file that the build and the tests apply to what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "depex.h"
#include "pi_layout.h"
#include "section_reader.h"

namespace firmware_volume {

struct DriverFileContents {
  GuidBytes name;                   // the file's GUID
  std::span<const uint8_t> depex;   // a whole dependency expression, ending with END
  std::span<const uint8_t> pe32;    // the driver image
  std::string uiName;               // the driver's name, ASCII
};

// A DRIVER file holding the DXE_DEPEX, PE32 and UI sections in that order, each starting 4-byte
// aligned, the file ending where the UI section ends. Both checksums are set (with
// FFS_ATTRIB_CHECKSUM) and its state is that of a complete file in a volume of erase polarity 1.
// Refuses, with ERROR set, a dependency expression that is not well formed, a name that is not
// printable ASCII, and contents too large for a file of the 24-byte header.
std::optional<std::vector<uint8_t>> BuildDriverFile(const DriverFileContents &contents, std::string &error);

// A section of a firmware file; its offset counts from the start of the file.
using FileSection = Section;

struct FirmwareFile {
  GuidBytes name;
  uint8_t type;
  uint8_t attributes;
  size_t headerSize;
  std::vector<FileSection> sections;
};

// Reads BYTES as exactly one firmware file of a volume of erase polarity ERASEPOLARITY and
// refuses, with ERROR set: a truncated header, a size that is not the number of bytes given, a
// large-file header on a file whose size the 24-bit field states, a wrong header or data
// checksum, a state other than complete, and sections that break SectionRules::kShipped
// (anything after the last section, which makes the DXE core skip the file without a word, an
// extended-size header on a small section, a malformed DXE_DEPEX, a UI section that is not a
// NUL-terminated UTF-16 name).
std::optional<FirmwareFile> ReadFirmwareFile(std::span<const uint8_t> bytes, bool erasePolarity, std::string &error);

// The bytes of SECTION of FILE after its header.
std::span<const uint8_t> SectionData(std::span<const uint8_t> file, const FileSection &section);

}  // namespace firmware_volume
