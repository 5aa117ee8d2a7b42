// The header of a firmware file: its size (24 or 32 bytes), the size it states, its state, and
// both checksums. Every reader of files decodes headers here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pi_layout.h"

namespace firmware_volume {

// A decoded file header.
struct FileHeaderFields {
  GuidBytes name;
  uint8_t type;
  uint8_t attributes;
  uint8_t state;      // as stored
  size_t headerSize;  // 24, or 32 for FFS_ATTRIB_LARGE_FILE
  uint64_t size;      // the whole file, header included, as the header states it
};

// Decodes the header at the start of BYTES (which may run on past the file). Refuses, with ERROR
// set, a header cut short and a stated size smaller than the header; the caller judges the size
// against what holds the file.
std::optional<FileHeaderFields> DecodeFileHeader(std::span<const uint8_t> bytes, std::string &error);

// Size of the header of the file at the start of FILE (24, or 32 for a large file); 0 if FILE is
// too short to hold it.
size_t FileHeaderSize(std::span<const uint8_t> file);
// The whole file's size as its header states it (FILE must hold the header).
size_t FileSizeField(std::span<const uint8_t> file);

// Checks the header checksum and the data checksum of FILE (exactly one whole file).
bool FileChecksumsValid(std::span<const uint8_t> file, std::string &error);
// Sets both checksums of FILE (exactly one whole file) from its header and data.
void SealFileChecksums(std::span<uint8_t> file);

// The State byte of a file whose header and data are complete, in a volume of this polarity.
uint8_t CompleteFileState(bool erasePolarity);
// STATE as written for erase polarity 0.
inline uint8_t StateBits(uint8_t state, bool erasePolarity) { return erasePolarity ? uint8_t(~state) : state; }

}  // namespace firmware_volume
