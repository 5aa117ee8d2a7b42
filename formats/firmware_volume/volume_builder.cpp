/*
 * Assembles a volume in one growing byte vector: zeroed room for the header, then each checked
 * file at its aligned offset, then erased bytes up to a whole block. The header is filled in last
 * because its length and block count depend on the finished size. Its checksum comes after that,
 * since it covers the other header fields and the block map.
 */
#include "volume_builder.h"

#include "firmware_file.h"
#include "pi_layout.h"
#include "volume_reader.h"

namespace firmware_volume {
namespace {

constexpr uint8_t kVolumeRevision = 2;

}  // namespace

std::optional<std::vector<uint8_t>> BuildVolume(std::span<const std::vector<uint8_t>> files, std::string &error,
                                                std::span<const std::string> names) {
  // Two block map entries: one describes all the blocks, the other is the zero terminator
  // ReadVolume looks for.
  const size_t headerLength = sizeof(VolumeHeader) + 2 * sizeof(VolumeBlockMapEntry);
  std::vector<uint8_t> volume(headerLength, 0);
  std::vector<GuidBytes> seen;
  for (size_t index = 0; index < files.size(); index++) {
    // NAMES may be shorter than FILES; a file past its end goes by its position counted from 1.
    std::string where = (index < names.size() ? names[index] : "file " + std::to_string(index + 1)) + ": ";
    std::optional<FirmwareFile> file = ReadFirmwareFile(files[index], true, error);
    if (!file) return Refuse(error, where + error);
    for (const GuidBytes &name : seen) {
      if (name == file->name) return Refuse(error, where + "GUID " + GuidText(name) + " is already in the volume");
    }
    seen.push_back(file->name);
    // Padding goes in before the file: if the last one ended at 0x6D, three 0xFF bytes bring the
    // next to 0x70.
    volume.resize(AlignUp(volume.size(), kFileAlignment), 0xFF);
    volume.insert(volume.end(), files[index].begin(), files[index].end());
  }
  volume.resize(AlignUp(volume.size(), kVolumeBlockSize), 0xFF);
  // The block count is narrowed to 32 bits in the block map below.
  if (volume.size() / kVolumeBlockSize > UINT32_MAX) return Refuse(error, "the volume is too large");

  VolumeHeader header{};
  header.FileSystemGuid = kFfs2FileSystem;
  header.FvLength = volume.size();
  header.Signature = kVolumeSignature;
  header.Attributes = kMemoryMappedVolumeAttributes;
  header.HeaderLength = uint16_t(headerLength);
  header.Revision = kVolumeRevision;
  VolumeBlockMapEntry blocks[2] = {{uint32_t(volume.size() / kVolumeBlockSize), uint32_t(kVolumeBlockSize)}, {0, 0}};
  WriteAt(std::span<uint8_t>(volume), 0, header);
  WriteAt(std::span<uint8_t>(volume), sizeof header, blocks);
  SealVolumeHeader(volume);
  return volume;
}

}  // namespace firmware_volume
