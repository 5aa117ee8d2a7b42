/*
 * Computes, checks and sets the two 8-bit checksums of a firmware file, and makes the State byte
 * of a finished one. The header size, found from the Attributes byte, decides where the header sum
 * ends and the data sum begins, so the checksum functions need a file that holds its whole header.
 * Size and Attributes must be final before sealing, since both enter the header sum.
 */
#include "file_checksums.h"

#include <cstring>
#include <vector>

#include "pi_layout.h"

namespace firmware_volume {
namespace {

constexpr size_t kHeaderChecksumAt = offsetof(FileHeader, HeaderChecksum);
constexpr size_t kFileChecksumAt = offsetof(FileHeader, FileChecksum);
constexpr size_t kStateAt = offsetof(FileHeader, State);

// The header's own checksum leaves out State and the data checksum (both change on their own).
uint8_t HeaderSum(std::span<const uint8_t> header) {
  return uint8_t(Sum8(header) - header[kFileChecksumAt] - header[kStateAt]);
}

// Without the checksum attribute the stored byte is a fixed constant. With it, the byte brings the
// data's sum to zero modulo 256: data summing to 0x01 gives 0xFF.
uint8_t DataChecksum(std::span<const uint8_t> file, size_t headerSize) {
  if (!(file[offsetof(FileHeader, Attributes)] & kFileAttribChecksum)) return kFixedFileChecksum;
  return uint8_t(-Sum8(file.subspan(headerSize)));
}

}  // namespace

size_t FileHeaderSize(std::span<const uint8_t> file) {
  if (file.size() < sizeof(FileHeader)) return 0;
  if (!(file[offsetof(FileHeader, Attributes)] & kFileAttribLargeFile)) return sizeof(FileHeader);
  return file.size() < kFileHeader2Size ? 0 : kFileHeader2Size;
}

size_t FileSizeField(std::span<const uint8_t> file) {
  if (FileHeaderSize(file) == kFileHeader2Size) {
    uint64_t size;
    std::memcpy(&size, file.data() + sizeof(FileHeader), sizeof size);
    return size_t(size);
  }
  return Read24(file.data() + offsetof(FileHeader, Size));
}

bool FileChecksumsValid(std::span<const uint8_t> file, std::string &error) {
  size_t headerSize = FileHeaderSize(file);
  if (HeaderSum(file.first(headerSize)) != 0) {
    error = "header checksum is wrong";
    return false;
  }
  if (file[kFileChecksumAt] != DataChecksum(file, headerSize)) {
    error = "data checksum is wrong";
    return false;
  }
  return true;
}

void SealFileChecksums(std::span<uint8_t> file) {
  size_t headerSize = FileHeaderSize(file);
  // The old value would otherwise enter the sum. If the other counted bytes sum to 0x35, 0xCB is
  // stored and the total wraps to 0.
  file[kHeaderChecksumAt] = 0;
  file[kHeaderChecksumAt] = uint8_t(-HeaderSum(file.first(headerSize)));
  file[kFileChecksumAt] = DataChecksum(file, headerSize);
}

uint8_t CompleteFileState(bool erasePolarity) {
  uint8_t state = kFileHeaderConstruction | kFileHeaderValid | kFileDataValid;
  return erasePolarity ? uint8_t(~state) : state;
}

}  // namespace firmware_volume
