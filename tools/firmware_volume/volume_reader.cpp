/*
 * Parses the bytes of a firmware volume into a Volume and refuses one that contradicts itself. The
 * header is checked first, since it gives the volume's length, its erase polarity and the place
 * where files begin. The files are then walked in address order, each found from the size of the
 * one before, so a bad size ends the whole read. SealVolumeHeader writes the checksum that the
 * reader demands and so has to run after other header changes. The two text functions format GUIDs
 * and numbers for messages.
 */
#include "volume_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file_checksums.h"

namespace firmware_volume {
namespace {

// True for an empty span, so a volume filled to its last byte passes the free space check.
bool AllErased(std::span<const uint8_t> bytes, bool erasePolarity) {
  uint8_t erased = ErasedByte(erasePolarity);
  return std::all_of(bytes.begin(), bytes.end(), [erased](uint8_t b) { return b == erased; });
}

// Checks what the volume header states about itself; fills LENGTH, HEADERLENGTH, POLARITY, FILESYSTEM.
bool ReadHeader(std::span<const uint8_t> bytes, Volume &volume, size_t &firstFile, std::string &error) {
  VolumeHeader header;
  if (bytes.size() < sizeof header) return error = "volume header is truncated", false;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.Signature != kVolumeSignature) return error = "no volume signature", false;
  // The smallest header is 72 bytes: 0x38 fixed ones, one block map entry and the terminator.
  size_t minimumHeader = sizeof header + 2 * sizeof(VolumeBlockMapEntry);
  // The length must be even because Sum16 adds whole words and would leave out a last odd byte.
  if (header.HeaderLength < minimumHeader || header.HeaderLength % 2 || header.HeaderLength > bytes.size())
    return error = "volume header length " + HexText(header.HeaderLength) + " is wrong", false;
  // The volume may be shorter than the bytes given; ReadVolume cuts them down to this length and
  // ignores the rest.
  if (header.FvLength < header.HeaderLength || header.FvLength > bytes.size())
    return error = "volume length " + HexText(size_t(header.FvLength)) + " runs past the " + HexText(bytes.size()) +
                   " bytes there are",
           false;
  if (Sum16(bytes.first(header.HeaderLength)) != 0) return error = "volume header checksum is wrong", false;

  uint64_t mapped = 0;
  size_t at = sizeof header;
  for (;; at += sizeof(VolumeBlockMapEntry)) {
    // The whole entry must lie within the header, so a map without its {0, 0} entry is refused
    // instead of being read on into file data.
    if (at + sizeof(VolumeBlockMapEntry) > header.HeaderLength)
      return error = "volume block map has no terminator", false;
    VolumeBlockMapEntry entry;
    std::memcpy(&entry, bytes.data() + at, sizeof entry);
    if (entry.NumBlocks == 0 && entry.Length == 0) break;
    // Widened before multiplying, as the product of two 32-bit values may not fit 32 bits.
    mapped += uint64_t(entry.NumBlocks) * entry.Length;
  }
  if (mapped != header.FvLength)
    return error = "volume block map covers " + HexText(size_t(mapped)) + " bytes, its length says " +
                   HexText(size_t(header.FvLength)),
           false;
  if (!(header.FileSystemGuid == kFfs2FileSystem) && !(header.FileSystemGuid == kFfs3FileSystem))
    return error = "volume file system " + GuidText(header.FileSystemGuid) + " is not FFS", false;

  volume.length = size_t(header.FvLength);
  volume.headerLength = header.HeaderLength;
  volume.erasePolarity = header.Attributes & kVolumeErasePolarity;
  volume.fileSystem = header.FileSystemGuid;
  firstFile = header.HeaderLength;
  if (header.ExtHeaderOffset != 0) {
    // Files begin after the extension header (which sits inside a pad file of its own).
    VolumeExtHeader ext;
    if (header.ExtHeaderOffset < header.HeaderLength || header.ExtHeaderOffset + sizeof ext > volume.length)
      return error = "volume extension header offset " + HexText(header.ExtHeaderOffset) + " is wrong", false;
    std::memcpy(&ext, bytes.data() + header.ExtHeaderOffset, sizeof ext);
    if (ext.ExtHeaderSize < sizeof ext || header.ExtHeaderOffset + ext.ExtHeaderSize > volume.length)
      return error = "volume extension header size " + HexText(ext.ExtHeaderSize) + " is wrong", false;
    firstFile = header.ExtHeaderOffset + ext.ExtHeaderSize;
  }
  return true;
}

}  // namespace

std::optional<Volume> ReadVolume(std::span<const uint8_t> bytes, std::string &error) {
  Volume volume{};
  size_t at = 0;
  if (!ReadHeader(bytes, volume, at, error)) return std::nullopt;
  std::span<const uint8_t> body = bytes.first(volume.length);
  // In a volume without files, the free space starts right where the first file would.
  volume.freeOffset = at;
  // Files start on multiples of 8: one that ends at 102 is followed by one at 104. The walk stops
  // once no whole file header fits.
  for (at = AlignUp(at, kFileAlignment); at + sizeof(FileHeader) <= volume.length; at = AlignUp(at, kFileAlignment)) {
    // A header's worth of erased bytes marks the end of the files.
    if (AllErased(body.subspan(at, sizeof(FileHeader)), volume.erasePolarity)) break;
    std::string where = "file at " + HexText(at) + ": ";
    std::span<const uint8_t> rest = body.subspan(at);
    size_t headerSize = FileHeaderSize(rest);
    size_t size = headerSize ? FileSizeField(rest) : 0;
    // A header size of 0 also makes the size 0, and both are refused here, so each pass moves
    // forward by at least one header.
    if (headerSize == 0 || size < headerSize || size > rest.size())
      return error = where + "size " + HexText(size) + " runs out of the volume", std::nullopt;
    std::span<const uint8_t> file = rest.first(size);
    uint8_t state = file[offsetof(FileHeader, State)];
    // With polarity 1 the state bits are stored inverted: a stored 0xF8 becomes 0x07, which has
    // the header valid and data valid bits set and the deleted bit clear.
    if (volume.erasePolarity) state = uint8_t(~state);
    at += size;
    // Moved before the deleted check, so a deleted file still counts as used space although it is
    // not listed.
    volume.freeOffset = at;
    if (state & kFileDeleted) continue;
    if (!(state & kFileHeaderValid) || !(state & kFileDataValid))
      return error = where + "file is incomplete (state " + HexText(file[offsetof(FileHeader, State)]) + ")",
             std::nullopt;
    if (!FileChecksumsValid(file, error)) return error = where + error, std::nullopt;
    VolumeFile entry{};
    std::memcpy(entry.name.bytes, file.data(), sizeof entry.name.bytes);
    entry.type = file[offsetof(FileHeader, Type)];
    entry.attributes = file[offsetof(FileHeader, Attributes)];
    // The position has already moved past the file, so its start is found by going back by its
    // size.
    entry.offset = at - size;
    entry.size = size;
    entry.headerSize = headerSize;
    volume.files.push_back(entry);
  }
  // This covers the padding after the last file and a tail too short for a file header. Other data
  // there means the walk ended too early or the volume is damaged.
  if (!AllErased(body.subspan(std::min(volume.freeOffset, volume.length)), volume.erasePolarity))
    return error = "free space at " + HexText(volume.freeOffset) + " is not erased", std::nullopt;
  return volume;
}

// The header must already hold its final values, and its HeaderLength must lie within the span.
void SealVolumeHeader(std::span<uint8_t> volume) {
  VolumeHeader header;
  std::memcpy(&header, volume.data(), sizeof header);
  header.Checksum = 0;
  // The zeroed checksum is written back first, so that an old value does not count in the sum
  // below.
  std::memcpy(volume.data(), &header, sizeof header);
  // Negating the sum makes the total 0 modulo 65536: a sum of 0x1234 gives 0xEDCC.
  header.Checksum = uint16_t(-Sum16(volume.first(header.HeaderLength)));
  std::memcpy(volume.data(), &header, sizeof header);
}

std::string GuidText(const GuidBytes &guid) {
  const uint8_t *b = guid.bytes;
  char text[40];
  // The first three fields are little-endian in memory and print reversed: bytes 78 E5 8C 8C 3D 8A
  // 1C 4F read as 8C8CE578-8A3D-4F1C. The text takes 36 characters and a null.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace firmware_volume

namespace firmware_volume {

std::string HexText(size_t value) {
  // The longest 64-bit value needs 19 characters: the prefix, 16 digits and the null.
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", value);
  return text;
}

}  // namespace firmware_volume
