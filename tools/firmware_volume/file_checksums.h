// Checksums and state of a firmware file's header and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace firmware_volume {

// Size of the header of the file at the start of FILE (24, or 32 for a large file); 0 if FILE is
// too short to hold it.
size_t FileHeaderSize(std::span<const uint8_t> file);
// The whole file's size as its header states it.
size_t FileSizeField(std::span<const uint8_t> file);

// Checks the header checksum and the data checksum of FILE (exactly one whole file).
bool FileChecksumsValid(std::span<const uint8_t> file, std::string &error);
// Sets both checksums of FILE (exactly one whole file) from its header and data.
void SealFileChecksums(std::span<uint8_t> file);

// The State byte of a file whose header and data are complete, in a volume of this polarity.
uint8_t CompleteFileState(bool erasePolarity);

}  // namespace firmware_volume
