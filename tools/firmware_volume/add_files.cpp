#include "add_files.h"

#include <algorithm>
#include <cstring>

#include "file_checksums.h"
#include "firmware_file.h"
#include "flash_image.h"
#include "lzma_codec.h"

namespace firmware_volume {
namespace {

GuidBytes FileName(std::span<const uint8_t> file) {
  GuidBytes name;
  std::memcpy(name.bytes, file.data(), sizeof name.bytes);
  return name;
}

// Checks that BYTES is exactly one sound firmware file, as written for a volume of erase polarity
// 1, that may start at any 8-byte boundary.
bool CheckInputFile(std::span<const uint8_t> bytes, std::string &error) {
  auto file = ReadFirmwareFile(bytes, true, error);
  if (!file) return false;
  if (file->attributes & (kFileAttribDataAlignment | kFileAttribDataAlignment2))
    return error = "asks for data alignment beyond 8 bytes, which fwimage does not provide", false;
  return true;
}

// Refuses a file that is damaged, given twice, or whose GUID the image already holds.
bool CheckInputFiles(std::span<const NamedBytes> files, const DxeVolumeLocation &location, std::string &error) {
  for (size_t index = 0; index < files.size(); ++index) {
    const NamedBytes &file = files[index];
    if (!CheckInputFile(file.bytes, error)) return error = file.name + ": " + error, false;
    GuidBytes name = FileName(file.bytes);
    auto named = [&](const VolumeFile &held) { return held.name == name; };
    bool present = std::any_of(location.dxe.files.begin(), location.dxe.files.end(), named) ||
                   std::any_of(location.outer.volume.files.begin(), location.outer.volume.files.end(), named);
    if (present) return error = file.name + ": file GUID " + GuidText(name) + " already present in the image", false;
    for (size_t before = 0; before < index; ++before)
      if (FileName(files[before].bytes) == name)
        return error = file.name + ": file GUID " + GuidText(name) + " also in " + files[before].name, false;
  }
  return true;
}

// Whether the DXE volume's section ends every run around it, so that it can grow without moving
// anything after it.
bool DxeVolumeEndsItsSection(const DxeVolumeLocation &location) {
  std::span<const SectionStep> path = location.toVolume;
  for (size_t depth = 0; depth < path.size(); ++depth) {
    std::span<const uint8_t> run = BodyOnPath(location.decoded, path.first(depth));
    if (path[depth].section.offset + path[depth].section.size != run.size()) return false;
  }
  return true;
}

// Grows VOLUME (its header holding a single kind of block) by whole blocks to at least LENGTH.
bool GrowVolume(std::vector<uint8_t> &volume, bool erasePolarity, size_t length, std::string &error) {
  VolumeHeader header;
  VolumeBlockMapEntry blocks, terminator;
  std::memcpy(&header, volume.data(), sizeof header);
  std::memcpy(&blocks, volume.data() + sizeof header, sizeof blocks);
  std::memcpy(&terminator, volume.data() + sizeof header + sizeof blocks, sizeof terminator);
  if (terminator.NumBlocks != 0 || terminator.Length != 0)
    return error = "no room in the DXE volume, and its block map has more than one kind of block to grow it by", false;
  size_t added = (length - volume.size() + blocks.Length - 1) / blocks.Length;
  blocks.NumBlocks += uint32_t(added);
  header.FvLength += added * blocks.Length;
  std::memcpy(volume.data(), &header, sizeof header);
  std::memcpy(volume.data() + sizeof header, &blocks, sizeof blocks);
  volume.resize(size_t(header.FvLength), ErasedByte(erasePolarity));
  SealVolumeHeader(volume);
  return true;
}

// The DXE volume with FILES written after its last file, each 8-byte aligned. A volume short of
// room grows when nothing follows it in the compressed section: its size is then free to change.
// It grows to leave at least a file header's worth of free space, which readers such as
// UEFIExtract expect of a volume's free space.
std::optional<std::vector<uint8_t>> PlaceFiles(const DxeVolumeLocation &location, std::span<const NamedBytes> files,
                                               std::string &error) {
  const Volume &dxe = location.dxe;
  std::vector<size_t> offsets;
  size_t end = dxe.freeOffset;
  for (const NamedBytes &file : files) {
    offsets.push_back(AlignUp(end, kFileAlignment));
    end = offsets.back() + file.bytes.size();
  }
  std::span<const uint8_t> old = DxeVolumeBytes(location);
  std::vector<uint8_t> volume(old.begin(), old.end());
  if (end > dxe.length) {
    if (!DxeVolumeEndsItsSection(location))
      return error = "no room in the DXE volume: " + HexText(dxe.length - dxe.freeOffset) +
                     " bytes free, the files need " + HexText(end - dxe.freeOffset),
             std::nullopt;
    if (!GrowVolume(volume, dxe.erasePolarity, end + sizeof(FileHeader), error)) return std::nullopt;
  }
  for (size_t index = 0; index < files.size(); ++index) {
    std::copy(files[index].bytes.begin(), files[index].bytes.end(), volume.begin() + offsets[index]);
    volume[offsets[index] + offsetof(FileHeader, State)] = CompleteFileState(dxe.erasePolarity);
  }
  return volume;
}

// The file that held the LZMA section, with NEWDATA, its size and checksums set.
std::optional<std::vector<uint8_t>> RebuildOuterFile(std::span<const uint8_t> oldFile, size_t headerSize,
                                                     std::span<const uint8_t> newData, std::string &error) {
  std::vector<uint8_t> file(oldFile.begin(), oldFile.begin() + headerSize);
  file.insert(file.end(), newData.begin(), newData.end());
  if (headerSize == sizeof(FileHeader)) {
    if (file.size() > 0xFFFFFF) return error = "file holding the compressed section outgrows its header", std::nullopt;
    Write24(file.data() + offsetof(FileHeader, Size), uint32_t(file.size()));
  } else {
    uint64_t size = file.size();
    std::memcpy(file.data() + sizeof(FileHeader), &size, sizeof size);
  }
  SealFileChecksums(file);
  return file;
}

}  // namespace

std::optional<std::vector<uint8_t>> AddFiles(const NamedBytes &image, std::span<const NamedBytes> files,
                                             std::string &error) {
  auto refuse = [&](std::string what) { return error = image.name + ": " + what, std::nullopt; };
  auto location = FindDxeVolume(image.bytes, error);
  if (!location) return refuse(error);
  if (!CheckInputFiles(files, *location, error)) return std::nullopt;  // the message names its file
  const ImageVolume &outer = location->outer;
  const VolumeFile &file = outer.volume.files[location->fileIndex];
  if (file.offset + file.size != outer.volume.freeOffset)
    return refuse("unknown layout: files follow the compressed section's file in the volume at " +
                  HexText(outer.offset));

  auto volume = PlaceFiles(*location, files, error);
  if (!volume) return refuse(error);
  auto decoded = ReplaceOnPath(location->decoded, location->toVolume, *volume, error);
  if (!decoded) return refuse(error);
  auto compressed = LzmaEncode(*decoded, location->dictionarySize, error);
  if (!compressed) return refuse(error);
  auto data = ReplaceOnPath(OuterFileData(image.bytes, *location), location->toLzma, *compressed, error);
  if (!data) return refuse(error);
  auto newFile =
      RebuildOuterFile(image.bytes.subspan(outer.offset + file.offset, file.size), file.headerSize, *data, error);
  if (!newFile) return refuse(error);
  if (file.offset + newFile->size() > outer.volume.length)
    return refuse("no room in the volume at " + HexText(outer.offset) + ": the compressed section's file needs " +
                  HexText(newFile->size()) + " bytes, there are " + HexText(outer.volume.length - file.offset));

  std::vector<uint8_t> output(image.bytes.begin(), image.bytes.end());
  auto fileStart = output.begin() + ptrdiff_t(outer.offset + file.offset);
  std::fill(fileStart, output.begin() + ptrdiff_t(outer.offset + outer.volume.length),
            ErasedByte(outer.volume.erasePolarity));
  std::copy(newFile->begin(), newFile->end(), fileStart);
  return output;
}

}  // namespace firmware_volume
