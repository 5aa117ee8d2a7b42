// Reads a PI firmware volume: its header, and the firmware files up to its free space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_header.h"
#include "pi_layout.h"
#include "text.h"

namespace firmware_volume {

struct Volume {
  size_t length;
  size_t headerLength;
  bool erasePolarity;
  GuidBytes fileSystem;
  std::vector<FileHeaderFields> files;  // offsets within the volume; deleted files are left out
  size_t freeOffset;              // first byte after the last file
};

// Reads the volume at the start of BYTES (which may run on past it). Refuses, with ERROR set, a
// header whose signature, length, block map or checksum is wrong, a file system other than FFS2/
// FFS3, a file that runs out of the volume or has a wrong checksum, a large-file header in an
// FFS2 volume or on a file whose size the 24-bit field states, and free space that is not all
// erased.
std::optional<Volume> ReadVolume(std::span<const uint8_t> bytes, std::string &error);

// The byte of erased flash in a volume of this polarity.
inline uint8_t ErasedByte(bool erasePolarity) { return erasePolarity ? 0xFF : 0x00; }

// Sets the checksum of the volume header at the start of VOLUME (HeaderLength bytes).
void SealVolumeHeader(std::span<uint8_t> volume);

}  // namespace firmware_volume
