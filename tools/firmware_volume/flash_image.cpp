/*
 * Searches a flash image for volumes and then, file by file, for an LZMA section that decodes to a
 * volume with a DXE core. FindDxeVolume takes the volumes from FindVolumes and hands each
 * sectioned file to FindInFile, which decodes LZMA sections and passes the result to
 * FindDxeSection. Both drive WalkSections with a visitor and share one DxeVolumeLocation: its two
 * paths are the walks' own stacks, left in place when a visitor reports kFound. DxeVolumeBytes and
 * OuterFileData later turn that location back into bytes.
 */
#include "flash_image.h"

#include <algorithm>

#include "reader_limits.h"
#include "lzma_codec.h"

namespace firmware_volume {
namespace {

bool HoldsDxeCore(const Volume &volume) {
  return std::any_of(volume.files.begin(), volume.files.end(),
                     [](const VolumeFile &file) { return file.type == kFileTypeDxeCore; });
}

// Looks in DECODED for the volume-image section of a volume that holds a DXE core; keeps the
// volumes met before it.
Visit FindDxeSection(DxeVolumeLocation &location, size_t depth, std::string &error) {
  SectionVisitor visit = [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &path, size_t,
                             std::string &damage) {
    if (path.back().section.type != kSectionFirmwareVolumeImage) return Visit::kGoOn;
    std::span<const uint8_t> body = bytes.subspan(path.back().section.headerSize);
    // BYTES views location.decoded however deep the walk is, so the pointer difference is the
    // volume's offset in the decoded data, not in its section.
    size_t offset = size_t(body.data() - location.decoded.data());
    std::string where = "volume at " + HexText(offset) + ": ";
    auto volume = ReadVolume(body, damage);
    if (!volume) return damage = where + damage, Visit::kDamaged;
    if (!HoldsDxeCore(*volume)) {
      location.others.push_back({offset, *volume});
      return Visit::kGoOn;
    }
    // DxeVolumeBytes returns the whole section body as the volume, so the two lengths must agree:
    // a volume of 0x1000 bytes in a body of 0x1008 is refused. Volumes kept in others are not held
    // to this.
    if (volume->length != body.size())
      return damage = where + "volume of " + HexText(volume->length) + " bytes in a section of " + HexText(body.size()),
             Visit::kDamaged;
    location.dxe = *volume;
    return Visit::kFound;
  };
  Visit visited = WalkSections(location.decoded, location.toVolume, visit, error, depth);
  if (visited == Visit::kDamaged) error = "compressed section: " + error;
  return visited;
}

// Looks in the sections of a file's DATA for an LZMA section whose contents hold the DXE volume.
Visit FindInFile(std::span<const uint8_t> data, DxeVolumeLocation &location, uint64_t &budget, std::string &error) {
  SectionVisitor visit = [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &path, size_t depth,
                             std::string &damage) {
    const Section &section = path.back().section;
    if (section.type != kSectionGuidDefined) return Visit::kGoOn;
    auto guided = ReadGuidDefined(bytes, section.headerSize, damage);  // the walk read it whole before
    if (!guided || !(guided->guid == kLzmaSectionGuid)) return Visit::kGoOn;
    std::span<const uint8_t> compressed = bytes.subspan(path.back().bodyStart);
    auto decoded = LzmaDecode(compressed, budget, damage);
    if (!decoded) return damage = "compressed section: " + damage, Visit::kDamaged;
    location.decoded = std::move(*decoded);
    location.dictionarySize = LzmaDictionarySize(compressed);
    // An earlier LZMA section of this file may have left volumes in others; their offsets count
    // within data that was just replaced.
    location.toVolume.clear();
    location.others.clear();
    // depth + 1 makes the nesting limit run on through the compressed data instead of starting
    // again at 0.
    return FindDxeSection(location, depth + 1, damage);
  };
  return WalkSections(data, location.toLzma, visit, error);
}

}  // namespace

Visit WalkSections(std::span<const uint8_t> run, std::vector<SectionStep> &path, const SectionVisitor &visit,
                   std::string &error, size_t depth) {
  if (depth >= kMaxSectionNesting)
    return error = "sections nested more than " + std::to_string(kMaxSectionNesting) + " deep", Visit::kDamaged;
  auto sections = ReadSections(run, error);
  if (!sections) return Visit::kDamaged;
  for (const Section &section : *sections) {
    std::span<const uint8_t> bytes = section.Bytes(run);
    std::string where = "section at " + HexText(section.offset) + ": ";
    path.push_back({section, section.headerSize});
    // The walk alone says where a GUID-defined section's contents begin.
    std::optional<GuidDefined> guided;
    if (section.type == kSectionGuidDefined) {
      guided = ReadGuidDefined(bytes, section.headerSize, error);
      if (!guided) return error = where + error, Visit::kDamaged;
      path.back().bodyStart = guided->dataOffset;
    }
    Visit visited = visit(bytes, path, depth, error);  // the visitor's damage names its own place
    // Returning before pop_back leaves the path ending at this section, which is how toLzma and
    // toVolume come to hold the way to a find.
    if (visited != Visit::kGoOn) return visited;
    // An LZMA section is left to the visitor, since its data cannot be read as sections until it
    // is decoded.
    if (guided && !(guided->guid == kLzmaSectionGuid) &&
        !(guided->attributes & (kGuidedSectionProcessingRequired | kGuidedSectionAuthStatusValid))) {
      visited = WalkSections(bytes.subspan(guided->dataOffset), path, visit, error, depth + 1);
      if (visited == Visit::kDamaged) error = where + error;
      if (visited != Visit::kGoOn) return visited;
    }
    path.pop_back();
  }
  return Visit::kGoOn;
}

std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error) {
  std::vector<ImageVolume> volumes;
  size_t at = 0;
  while (auto header = ReadAt<VolumeHeader>(image, at)) {
    if (header->Signature != kVolumeSignature) {
      at += kFileAlignment;
      continue;
    }
    if (!(header->FileSystemGuid == kFfs2FileSystem) && !(header->FileSystemGuid == kFfs3FileSystem)) {
      // The length is checked in 64 bits against what is left of the image before it is narrowed
      // or added to AT. A length of 0x1004 steps 0x1008 bytes; one of 0, or one past the image's
      // end, steps 8, so the scan still moves on.
      bool plausible = header->FvLength > sizeof(VolumeHeader) && header->FvLength <= image.size() - at;
      at += plausible ? AlignUp(size_t(header->FvLength), kFileAlignment) : kFileAlignment;
      continue;
    }
    auto volume = ReadVolume(image.subspan(at), error);
    if (!volume) return Refuse(error, "volume at " + HexText(at) + ": " + error);
    volumes.push_back({at, *volume});
    at += AlignUp(volume->length, kFileAlignment);
  }
  return volumes;
}

std::optional<DxeVolumeLocation> FindDxeVolume(std::span<const uint8_t> image, std::string &error) {
  auto volumes = FindVolumes(image, error);
  if (!volumes) return std::nullopt;
  if (volumes->empty()) return Refuse(error, "no firmware volume found");
  // One budget serves the decodes of all files, so many small compressed sections cannot add up
  // past the limit.
  uint64_t budget = kMaxDecodedBytesPerRun;
  for (const ImageVolume &outer : *volumes) {
    for (size_t index = 0; index < outer.volume.files.size(); ++index) {
      const VolumeFile &file = outer.volume.files[index];
      if (!IsSectionedFileType(file.type)) continue;
      // Each file starts with an empty location, so paths and volumes from a file without a DXE
      // core do not reach the result.
      DxeVolumeLocation location{outer, index, {}, {}, 0, {}, {}, {}};
      std::span<const uint8_t> data =
          image.subspan(outer.offset + file.offset + file.headerSize, file.size - file.headerSize);
      Visit visited = FindInFile(data, location, budget, error);
      if (visited == Visit::kDamaged)
        return Refuse(error, "volume at " + HexText(outer.offset) + ": file " + GuidText(file.name) + ": " + error);
      if (visited == Visit::kFound) return location;
    }
  }
  return Refuse(error, "no volume holds a compressed DXE volume");
}

std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location) {
  return BodyOnPath(location.decoded, location.toVolume);
}

// IMAGE must be the one LOCATION was found in, since only offsets are stored. With a volume at
// 0x1000, a file at 0x48 in it and a 0x18-byte header, the data starts at 0x1060.
std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location) {
  const VolumeFile &file = location.outer.volume.files[location.fileIndex];
  return image.subspan(location.outer.offset + file.offset + file.headerSize, file.size - file.headerSize);
}

}  // namespace firmware_volume
