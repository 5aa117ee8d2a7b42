// A driver's firmware file: building one from its dependency, its PE32 image and its name, and
// the strict check of any firmware file that the build and the tests apply to what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pi_layout.h"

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

struct FileSection {
  uint8_t type;
  size_t offset;      // of the section header, within the file
  size_t size;        // the whole section, header included
  size_t headerSize;  // 4, or 8 for a section of the extended-size header
};

struct FirmwareFile {
  GuidBytes name;
  uint8_t type;
  uint8_t attributes;
  size_t headerSize;
  std::vector<FileSection> sections;
};

// Reads BYTES as exactly one firmware file of a volume of erase polarity ERASEPOLARITY and
// refuses, with ERROR set: a truncated header, a size that is not the number of bytes given, a
// wrong header or data checksum, a state other than complete, a section that runs past the end
// of the file or starts unaligned, anything after the last section (the DXE core silently skips
// such a file), a malformed DXE_DEPEX and a UI section that is not a NUL-terminated UTF-16 name.
std::optional<FirmwareFile> ReadFirmwareFile(std::span<const uint8_t> bytes, bool erasePolarity, std::string &error);

// The bytes of SECTION of FILE after its header.
std::span<const uint8_t> SectionData(std::span<const uint8_t> file, const FileSection &section);

// The name a UI section's data holds, in ASCII; "?" for anything beyond it.
std::string UiSectionText(std::span<const uint8_t> data);

// Checks that DEPEX is one dependency expression the DXE dispatcher accepts: known opcodes, a
// whole GUID after PUSH, BEFORE and AFTER, BEFORE or AFTER only alone, SOR only first, no
// operator without its operands, exactly one value left at END, and END as its last byte.
bool DependencyExpressionValid(std::span<const uint8_t> depex, std::string &error);

}  // namespace firmware_volume
