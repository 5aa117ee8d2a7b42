#include "image_listing.h"

#include <cstdio>

#include "firmware_file.h"
#include "flash_image.h"

namespace firmware_volume {
namespace {

// The name in the file's UI section, or "" when it has none at its top level.
std::string UiName(std::span<const uint8_t> file, size_t headerSize, uint8_t type) {
  if (!IsSectionedFileType(type)) return "";
  std::string ignored;
  std::span<const uint8_t> data = file.subspan(headerSize);
  auto sections = ReadSections(data, ignored);
  if (!sections) return "";
  for (const Section &section : *sections)
    if (section.type == kSectionUserInterface) return UiSectionText(section.Body(data));
  return "";
}

void ListVolume(const std::string &title, std::span<const uint8_t> bytes, const Volume &volume, std::string &listing) {
  listing += title + ": " + HexText(volume.length) + " bytes, " + HexText(volume.length - volume.freeOffset) +
             " free after " + HexText(volume.freeOffset) + "\n";
  for (const VolumeFile &file : volume.files) {
    char line[160];
    std::snprintf(line, sizeof line, "  %s  type 0x%02X  size 0x%zX  at 0x%zX", GuidText(file.name).c_str(), file.type,
                  file.size, file.offset);
    std::string name = UiName(bytes.subspan(file.offset, file.size), file.headerSize, file.type);
    listing += line + (name.empty() ? "" : "  " + name) + "\n";
  }
}

}  // namespace

bool ListImage(std::span<const uint8_t> image, std::string &listing, std::string &error) {
  auto volumes = FindVolumes(image, error);
  if (!volumes) return false;
  for (const ImageVolume &volume : *volumes)
    ListVolume("volume at " + HexText(volume.offset), image.subspan(volume.offset), volume.volume, listing);
  auto location = FindDxeVolume(image, error);
  if (!location) return false;
  const VolumeFile &holder = location->outer.volume.files[location->fileIndex];
  ListVolume("DXE volume in the compressed section of file " + GuidText(holder.name) +
                 " (decoded: " + HexText(location->decoded.size()) + " bytes)",
             DxeVolumeBytes(*location), location->dxe, listing);
  return true;
}

}  // namespace firmware_volume
