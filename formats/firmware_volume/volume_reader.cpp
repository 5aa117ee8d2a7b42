/*
 * Decodes a volume in two stages. ReadHeader first checks the header against itself and the bytes
 * at hand, and yields the length, the erase polarity and the offset where files may begin.
 * ReadVolume then steps through the files at aligned offsets until it meets an erased header or
 * runs out of room, and finally requires the rest to be erased. SealVolumeHeader is the writing
 * side: it sets the checksum so that the sum ReadHeader takes comes out as zero.
 */
#include "volume_reader.h"

#include <algorithm>

namespace firmware_volume {
namespace {

bool AllErased(std::span<const uint8_t> bytes, bool erasePolarity) {
  uint8_t erased = ErasedByte(erasePolarity);
  return std::all_of(bytes.begin(), bytes.end(), [erased](uint8_t b) { return b == erased; });
}

// Checks what the volume header states about itself; fills LENGTH, HEADERLENGTH, POLARITY, FILESYSTEM.
bool ReadHeader(std::span<const uint8_t> bytes, Volume &volume, size_t &firstFile, std::string &error) {
  auto read = ReadAt<VolumeHeader>(bytes, 0);
  if (!read) return Fail(error, "volume header is truncated");
  const VolumeHeader &header = *read;
  if (header.Signature != kVolumeSignature) return Fail(error, "no volume signature");
  size_t minimumHeader = sizeof header + 2 * sizeof(VolumeBlockMapEntry);
  // HeaderLength is bounded before anything is sliced with it. It must be even because the
  // checksum adds up 16-bit words.
  if (header.HeaderLength < minimumHeader || header.HeaderLength % 2 || header.HeaderLength > bytes.size())
    return Fail(error, "volume header length " + HexText(header.HeaderLength) + " is wrong");
  if (header.FvLength < header.HeaderLength || header.FvLength > bytes.size())
    return Fail(error, "volume length " + HexText(size_t(header.FvLength)) + " runs past the " + HexText(bytes.size()) +
                   " bytes there are");
  if (Sum16(bytes.first(header.HeaderLength)) != 0) return Fail(error, "volume header checksum is wrong");

  uint64_t mapped = 0;
  std::span<const uint8_t> headerBytes = bytes.first(header.HeaderLength);
  // The loop has no bound of its own: it ends at the terminator, or when a read runs past the
  // header's bytes.
  for (size_t at = sizeof header;; at += sizeof(VolumeBlockMapEntry)) {
    auto entry = ReadAt<VolumeBlockMapEntry>(headerBytes, at);
    if (!entry) return Fail(error, "volume block map has no terminator");
    if (entry->NumBlocks == 0 && entry->Length == 0) break;
    // Widening before the multiplication matters: 0x10000 blocks of 0x10000 bytes are 0x100000000,
    // which 32 bits would turn into 0.
    mapped += uint64_t(entry->NumBlocks) * entry->Length;
  }
  if (mapped != header.FvLength)
    return Fail(error, "volume block map covers " + HexText(size_t(mapped)) + " bytes, its length says " +
                   HexText(size_t(header.FvLength)));
  if (!(header.FileSystemGuid == kFfs2FileSystem) && !(header.FileSystemGuid == kFfs3FileSystem))
    return Fail(error, "volume file system " + GuidText(header.FileSystemGuid) + " is not FFS");

  volume.length = size_t(header.FvLength);
  volume.headerLength = header.HeaderLength;
  volume.erasePolarity = header.Attributes & kVolumeErasePolarity;
  volume.fileSystem = header.FileSystemGuid;
  firstFile = header.HeaderLength;
  if (header.ExtHeaderOffset != 0) {
    // Files begin after the extension header (which sits inside a pad file of its own). Sizes are
    // added in 64 bits: a 32-bit sum of offset and a size near 4 GiB wraps to a small number.
    std::span<const uint8_t> body = bytes.first(volume.length);
    // An offset inside the main header counts as wrong, just like one whose extension header does
    // not fit in the volume.
    auto ext = header.ExtHeaderOffset < header.HeaderLength ? std::nullopt
                                                            : ReadAt<VolumeExtHeader>(body, header.ExtHeaderOffset);
    if (!ext) return Fail(error, "volume extension header offset " + HexText(header.ExtHeaderOffset) + " is wrong");
    if (ext->ExtHeaderSize < sizeof(VolumeExtHeader) ||
        uint64_t(header.ExtHeaderOffset) + uint64_t(ext->ExtHeaderSize) > volume.length)
      return Fail(error, "volume extension header size " + HexText(ext->ExtHeaderSize) + " is wrong");
    firstFile = size_t(header.ExtHeaderOffset) + ext->ExtHeaderSize;
  }
  return true;
}

}  // namespace

std::optional<Volume> ReadVolume(std::span<const uint8_t> bytes, std::string &error) {
  Volume volume{};
  size_t at = 0;
  if (!ReadHeader(bytes, volume, at, error)) return std::nullopt;
  std::span<const uint8_t> body = bytes.first(volume.length);
  // Until a file is found, free space starts right after the headers.
  volume.freeOffset = at;
  // A tail too short for a file header ends the loop and is left to the erased check at the end.
  for (at = AlignUp(at, kFileAlignment); at + sizeof(FileHeader) <= volume.length; at = AlignUp(at, kFileAlignment)) {
    // Stopping here leaves freeOffset at the end of the last file, not at the aligned offset, so
    // the padding in between is checked as free space too.
    if (AllErased(body.subspan(at, sizeof(FileHeader)), volume.erasePolarity)) break;
    std::string where = "file at " + HexText(at) + ": ";
    auto file = DecodeFileHeader(body, error, at);
    if (!file) return Refuse(error, where + error);
    // The loop condition keeps the offset within the volume, so the subtraction cannot wrap;
    // adding size to the offset is then within bounds as well.
    if (file->size > volume.length - at)
      return Refuse(error, where + "size " + HexText(file->size) + " runs out of the volume");
    // The large header passes only if both hold: the volume is FFS3 and the size is above
    // kMaxSize24.
    if (file->headerSize == sizeof(FileHeader2) &&
        (!(volume.fileSystem == kFfs3FileSystem) || file->size <= kMaxSize24))
      return Refuse(error, where + "a large-file header on a file of " + HexText(file->size) + " bytes in an " +
                     (volume.fileSystem == kFfs3FileSystem ? "FFS3" : "FFS2") +
                     " volume (the DXE core skips such a file)");
    uint8_t state = StateBits(file->state, volume.erasePolarity);
    // The position moves on before the state is judged, because a deleted file still takes up its
    // space. Such a file is stepped over without the completeness and checksum tests below.
    at += file->size;
    volume.freeOffset = at;
    if (state & kFileDeleted) continue;
    if (!(state & kFileHeaderValid) || !(state & kFileDataValid))
      return Refuse(error, where + "file is incomplete (state " + HexText(file->state) + ")");
    if (!FileChecksumsValid(file->Bytes(body), error)) return Refuse(error, where + error);
    volume.files.push_back(*file);
  }
  if (!AllErased(body.subspan(std::min(volume.freeOffset, volume.length)), volume.erasePolarity))
    return Refuse(error, "free space at " + HexText(volume.freeOffset) + " is not erased");
  return volume;
}

void SealVolumeHeader(std::span<uint8_t> volume) {
  // The read is not checked: the caller must pass a span that holds a whole header and at least
  // HeaderLength bytes.
  VolumeHeader header = *ReadAt<VolumeHeader>(volume, 0);
  // The old checksum is cleared in the buffer first, or it would be counted in the new sum.
  header.Checksum = 0;
  WriteAt(volume, 0, header);
  // The negated sum brings the total to zero modulo 0x10000: a sum of 0x1234 gives 0xEDCC.
  header.Checksum = uint16_t(-Sum16(volume.first(header.HeaderLength)));
  WriteAt(volume, 0, header);
}

}  // namespace firmware_volume
