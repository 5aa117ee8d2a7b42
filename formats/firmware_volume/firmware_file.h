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
#include "file_header.h"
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

// A firmware file read whole: what its header states, and its sections (their offsets count
// from the start of the file).
struct FirmwareFile : FileHeaderFields {
  std::vector<Section> sections;
};

// Reads BYTES as exactly one firmware file of a volume of erase polarity ERASEPOLARITY and
// refuses, with ERROR set: a truncated header, a size that is not the number of bytes given, a
// large-file header on a file whose size the 24-bit field states, a wrong header or data
// checksum, a state other than complete, and sections that break SectionRules::kShipped
// (anything after the last section, which makes the DXE core skip the file without a word, an
// extended-size header on a small section, a malformed DXE_DEPEX, a UI section that is not a
// NUL-terminated UTF-16 name).
std::optional<FirmwareFile> ReadFirmwareFile(std::span<const uint8_t> bytes, bool erasePolarity, std::string &error);

}  // namespace firmware_volume
