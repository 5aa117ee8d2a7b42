#include "flash_image.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "lzma_codec.h"

namespace firmware_volume {
namespace {

enum class Visit { kGoOn, kFound, kDamaged };
// Called with a section's bytes and the path to it (ending with it).
using SectionVisitor = std::function<Visit(std::span<const uint8_t> section, std::vector<SectionStep> &path)>;

// Visits, depth first, the sections of RUN and those inside GUID-defined sections whose data
// needs no processing and carries no authentication (so a changed copy stays valid). A run that
// is not made of sections holds nothing to find.
Visit WalkSections(std::span<const uint8_t> run, std::vector<SectionStep> &path, const SectionVisitor &visit) {
  std::string ignored;
  auto sections = ReadSections(run, ignored);
  if (!sections) return Visit::kGoOn;
  for (const Section &section : *sections) {
    std::span<const uint8_t> bytes = section.Bytes(run);
    path.push_back({section, section.headerSize});
    Visit visited = visit(bytes, path);
    if (visited != Visit::kGoOn) return visited;
    auto guided =
        section.type == kSectionGuidDefined ? ReadGuidDefined(bytes, section.headerSize, ignored) : std::nullopt;
    if (guided && !(guided->guid == kLzmaSectionGuid) &&
        !(guided->attributes & (kGuidedSectionProcessingRequired | kGuidedSectionAuthStatusValid))) {
      path.back().bodyStart = guided->dataOffset;
      visited = WalkSections(bytes.subspan(guided->dataOffset), path, visit);
      if (visited != Visit::kGoOn) return visited;
    }
    path.pop_back();
  }
  return Visit::kGoOn;
}

bool HoldsDxeCore(const Volume &volume) {
  return std::any_of(volume.files.begin(), volume.files.end(),
                     [](const VolumeFile &file) { return file.type == kFileTypeDxeCore; });
}

// Looks in DECODED for the volume-image section of a volume that holds a DXE core.
Visit FindDxeSection(DxeVolumeLocation &location, std::string &error) {
  return WalkSections(
      location.decoded, location.toVolume, [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &path) {
        if (path.back().section.type != kSectionFirmwareVolumeImage) return Visit::kGoOn;
        std::span<const uint8_t> body = bytes.subspan(path.back().section.headerSize);
        std::string where = "compressed section: volume at " + HexText(body.data() - location.decoded.data()) + ": ";
        auto volume = ReadVolume(body, error);
        if (!volume) return error = where + error, Visit::kDamaged;
        if (!HoldsDxeCore(*volume)) return Visit::kGoOn;
        if (volume->length != body.size())
          return error =
                     where + "volume of " + HexText(volume->length) + " bytes in a section of " + HexText(body.size()),
                 Visit::kDamaged;
        location.dxe = *volume;
        return Visit::kFound;
      });
}

// Looks in the sections of a file's DATA for an LZMA section whose contents hold the DXE volume.
Visit FindInFile(std::span<const uint8_t> data, DxeVolumeLocation &location, std::string &error) {
  return WalkSections(data, location.toLzma, [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &path) {
    std::string ignored;
    const Section &section = path.back().section;
    auto guided =
        section.type == kSectionGuidDefined ? ReadGuidDefined(bytes, section.headerSize, ignored) : std::nullopt;
    if (!guided || !(guided->guid == kLzmaSectionGuid)) return Visit::kGoOn;
    path.back().bodyStart = guided->dataOffset;
    std::span<const uint8_t> compressed = bytes.subspan(guided->dataOffset);
    auto decoded = LzmaDecode(compressed, error);
    if (!decoded) return error = "compressed section: " + error, Visit::kDamaged;
    location.decoded = std::move(*decoded);
    location.dictionarySize = LzmaDictionarySize(compressed);
    location.toVolume.clear();
    return FindDxeSection(location, error);
  });
}

}  // namespace

std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error) {
  std::vector<ImageVolume> volumes;
  size_t at = 0;
  while (at + sizeof(VolumeHeader) <= image.size()) {
    VolumeHeader header;
    std::memcpy(&header, image.data() + at, sizeof header);
    if (header.Signature != kVolumeSignature) {
      at += kFileAlignment;
      continue;
    }
    if (!(header.FileSystemGuid == kFfs2FileSystem) && !(header.FileSystemGuid == kFfs3FileSystem)) {
      bool plausible = header.FvLength > sizeof header && header.FvLength <= image.size() - at;
      at += plausible ? AlignUp(size_t(header.FvLength), kFileAlignment) : kFileAlignment;
      continue;
    }
    auto volume = ReadVolume(image.subspan(at), error);
    if (!volume) return error = "volume at " + HexText(at) + ": " + error, std::nullopt;
    volumes.push_back({at, *volume});
    at += AlignUp(volume->length, kFileAlignment);
  }
  return volumes;
}

std::optional<DxeVolumeLocation> FindDxeVolume(std::span<const uint8_t> image, std::string &error) {
  auto volumes = FindVolumes(image, error);
  if (!volumes) return std::nullopt;
  if (volumes->empty()) return error = "no firmware volume found", std::nullopt;
  for (const ImageVolume &outer : *volumes) {
    for (size_t index = 0; index < outer.volume.files.size(); ++index) {
      const VolumeFile &file = outer.volume.files[index];
      if (!IsSectionedFileType(file.type)) continue;
      DxeVolumeLocation location{outer, index, {}, {}, 0, {}, {}};
      std::span<const uint8_t> data =
          image.subspan(outer.offset + file.offset + file.headerSize, file.size - file.headerSize);
      Visit visited = FindInFile(data, location, error);
      if (visited == Visit::kDamaged)
        return error = "volume at " + HexText(outer.offset) + ": file " + GuidText(file.name) + ": " + error,
               std::nullopt;
      if (visited == Visit::kFound) return location;
    }
  }
  return error = "no volume holds a compressed DXE volume", std::nullopt;
}

std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location) {
  return BodyOnPath(location.decoded, location.toVolume);
}

std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location) {
  const VolumeFile &file = location.outer.volume.files[location.fileIndex];
  return image.subspan(location.outer.offset + file.offset + file.headerSize, file.size - file.headerSize);
}

}  // namespace firmware_volume
