/*
 * Decodes a firmware file's header, and computes, checks and sets its two 8-bit checksums.
 * Checking and sealing share the same helpers, so a file that was sealed passes the check. Those
 * helpers index the bytes without bounds checks: a caller must already know that the span is one
 * whole file, for instance by comparing its length with the decoded size.
 */
#include "file_header.h"

#include "text.h"

namespace firmware_volume {
namespace {

constexpr size_t kHeaderChecksumAt = offsetof(FileHeader, HeaderChecksum);
constexpr size_t kFileChecksumAt = offsetof(FileHeader, FileChecksum);
constexpr size_t kStateAt = offsetof(FileHeader, State);

// The size of the header of FILE, a whole file (which holds it).
size_t HeaderSize(std::span<const uint8_t> file) {
  return file[offsetof(FileHeader, Attributes)] & kFileAttribLargeFile ? sizeof(FileHeader2) : sizeof(FileHeader);
}

// The header's own checksum leaves out State and the data checksum (both change on their own).
uint8_t HeaderSum(std::span<const uint8_t> header) {
  // The stored header checksum stays in the sum, so an intact header gives 0.
  return uint8_t(Sum8(header) - header[kFileChecksumAt] - header[kStateAt]);
}

uint8_t DataChecksum(std::span<const uint8_t> file, size_t headerSize) {
  // Without the attribute the data is not summed, and the field holds one constant.
  if (!(file[offsetof(FileHeader, Attributes)] & kFileAttribChecksum)) return kFixedFileChecksum;
  // Data adding up to 0x30 gives 0xD0, which brings the total back to 0 modulo 256.
  return uint8_t(-Sum8(file.subspan(headerSize)));
}

}  // namespace

std::optional<FileHeaderFields> DecodeFileHeader(std::span<const uint8_t> bytes, std::string &error, size_t at) {
  auto header = ReadAt<FileHeader>(bytes, at);
  if (!header) return Refuse(error, "file header is truncated");
  FileHeaderFields fields{header->Name, header->Type,       header->Attributes, header->State,
                          sizeof(FileHeader), Read24(header->Size), at};
  if (header->Attributes & kFileAttribLargeFile) {
    auto large = ReadAt<FileHeader2>(bytes, at);
    if (!large) return Refuse(error, "file header is truncated");
    fields.headerSize = sizeof(FileHeader2);
    fields.size = size_t(large->ExtendedSize);
  }
  // Data() subtracts headerSize from size, which would wrap around for a smaller size.
  if (fields.size < fields.headerSize)
    return Refuse(error, "size " + HexText(fields.size) + " is smaller than the file's header");
  return fields;
}

bool FileChecksumsValid(std::span<const uint8_t> file, std::string &error) {
  size_t headerSize = HeaderSize(file);
  if (HeaderSum(file.first(headerSize)) != 0) return Fail(error, "header checksum is wrong");
  if (file[kFileChecksumAt] != DataChecksum(file, headerSize)) return Fail(error, "data checksum is wrong");
  return true;
}

void SealFileChecksums(std::span<uint8_t> file) {
  size_t headerSize = HeaderSize(file);
  // Cleared first, so that the old value does not count towards the new one.
  file[kHeaderChecksumAt] = 0;
  file[kHeaderChecksumAt] = uint8_t(-HeaderSum(file.first(headerSize)));
  // HeaderSum leaves this byte out, so setting it last keeps the header checksum right.
  file[kFileChecksumAt] = DataChecksum(file, headerSize);
}

uint8_t CompleteFileState(bool erasePolarity) {
  uint8_t state = kFileHeaderConstruction | kFileHeaderValid | kFileDataValid;
  // The three bits make 0x07, stored as 0xF8 where erased flash reads as ones.
  return erasePolarity ? uint8_t(~state) : state;
}

}  // namespace firmware_volume
