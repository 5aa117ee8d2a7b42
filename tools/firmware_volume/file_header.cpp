/*
 * Decodes a firmware file's header and checks or sets its two checksums. DecodeFileHeader takes
 * bytes of any length and returns the fields or a refusal, while the checksum functions work on
 * the raw bytes and need a whole header there. They split header from data where FileHeaderSize
 * says.
 */
#include "file_header.h"

#include "text.h"

namespace firmware_volume {
namespace {

constexpr size_t kHeaderChecksumAt = offsetof(FileHeader, HeaderChecksum);
constexpr size_t kFileChecksumAt = offsetof(FileHeader, FileChecksum);
constexpr size_t kStateAt = offsetof(FileHeader, State);

// The header's own checksum leaves out State and the data checksum (both change on their own).
uint8_t HeaderSum(std::span<const uint8_t> header) {
  return uint8_t(Sum8(header) - header[kFileChecksumAt] - header[kStateAt]);
}

uint8_t DataChecksum(std::span<const uint8_t> file, size_t headerSize) {
  if (!(file[offsetof(FileHeader, Attributes)] & kFileAttribChecksum)) return kFixedFileChecksum;
  return uint8_t(-Sum8(file.subspan(headerSize)));
}

}  // namespace

std::optional<FileHeaderFields> DecodeFileHeader(std::span<const uint8_t> bytes, std::string &error) {
  auto header = ReadAt<FileHeader>(bytes, 0);
  if (!header) return Refuse(error, "file header is truncated");
  FileHeaderFields fields{header->Name, header->Type, header->Attributes, header->State, sizeof(FileHeader),
                          Read24(header->Size)};
  // A large file keeps its size in a 64-bit field behind the common header, so the 24-bit size is
  // replaced and the length checked again: 28 bytes hold the short header but not this one.
  if (header->Attributes & kFileAttribLargeFile) {
    auto large = ReadAt<FileHeader2>(bytes, 0);
    if (!large) return Refuse(error, "file header is truncated");
    fields.headerSize = sizeof(FileHeader2);
    fields.size = large->ExtendedSize;
  }
  // A large file stating 24 bytes is refused, as its header alone takes 32. A reader stepping from
  // file to file by this size therefore moves forward.
  if (fields.size < fields.headerSize) {
    error = "size " + HexText(size_t(fields.size)) + " is smaller than the file's header";
    return std::nullopt;
  }
  return fields;
}

size_t FileHeaderSize(std::span<const uint8_t> file) {
  auto header = ReadAt<FileHeader>(file, 0);
  if (!header) return 0;
  if (!(header->Attributes & kFileAttribLargeFile)) return sizeof(FileHeader);
  return file.size() < kFileHeader2Size ? 0 : kFileHeader2Size;
}

size_t FileSizeField(std::span<const uint8_t> file) {
  // A large file cut below 32 bytes has header size 0 and would fall through to the 24-bit field,
  // so callers must rule that out first.
  if (FileHeaderSize(file) == kFileHeader2Size) return size_t(ReadAt<FileHeader2>(file, 0)->ExtendedSize);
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
  file[kHeaderChecksumAt] = 0;
  // State and the data checksum are outside this sum, so writing the data checksum next leaves it
  // valid.
  file[kHeaderChecksumAt] = uint8_t(-HeaderSum(file.first(headerSize)));
  file[kFileChecksumAt] = DataChecksum(file, headerSize);
}

uint8_t CompleteFileState(bool erasePolarity) {
  // Where erased flash reads as 1, a bit is set by clearing it, hence the inversion for polarity
  // 1.
  uint8_t state = kFileHeaderConstruction | kFileHeaderValid | kFileDataValid;
  return erasePolarity ? uint8_t(~state) : state;
}

}  // namespace firmware_volume
