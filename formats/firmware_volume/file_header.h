// The header of a firmware file: its size (24 or 32 bytes), the size it states, its state, and
// both checksums. Every reader of files decodes headers here, into the one struct that says
// what a file's header states and where its data lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pi_layout.h"

namespace firmware_volume {

// A decoded file header, and where the file lies in the bytes it was read from (a volume, or
// the file alone at offset 0).
struct FileHeaderFields {
  GuidBytes name;
  uint8_t type;
  uint8_t attributes;
  uint8_t state;      // as stored
  size_t headerSize;  // 24, or 32 for FFS_ATTRIB_LARGE_FILE
  size_t size;        // the whole file, header included, as the header states it
  size_t offset = 0;  // where the file starts in what it was read from

  // The whole file, and its data (past the header), in FROM, the bytes it was read from.
  std::span<const uint8_t> Bytes(std::span<const uint8_t> from) const { return from.subspan(offset, size); }
  std::span<const uint8_t> Data(std::span<const uint8_t> from) const {
    return from.subspan(offset + headerSize, size - headerSize);
  }
};

// Decodes the header at AT in BYTES (which may run on past the file). Refuses, with ERROR set, a
// header cut short and a stated size smaller than the header; the caller judges the size against
// what holds the file.
std::optional<FileHeaderFields> DecodeFileHeader(std::span<const uint8_t> bytes, std::string &error, size_t at = 0);

// Checks the header checksum and the data checksum of FILE (exactly one whole file).
bool FileChecksumsValid(std::span<const uint8_t> file, std::string &error);
// Sets both checksums of FILE (exactly one whole file) from its header and data.
void SealFileChecksums(std::span<uint8_t> file);

// The State byte of a file whose header and data are complete, in a volume of this polarity.
uint8_t CompleteFileState(bool erasePolarity);
// STATE as written for erase polarity 0.
inline uint8_t StateBits(uint8_t state, bool erasePolarity) { return erasePolarity ? uint8_t(~state) : state; }

}  // namespace firmware_volume
