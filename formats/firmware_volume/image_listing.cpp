/*
 * Turns one walk of a flash image into a text listing or a JSON document. Both forms run
 * ReadImage, then go through the volumes in the order met, with the files of each and their
 * sections, nested ones by recursion. A failed walk still yields what was read before it stopped,
 * so the output is useful even when the result is false. Both append to the caller's string and
 * leave what it already holds.
 */
#include "image_listing.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "flash_image.h"

namespace firmware_volume {
namespace {

// Writes a section on one line, with its children in brackets, as in "A(LZMA) 0x500 [B 0x20, C
// 0x900]". Children of an LZMA section show their decoded sizes, which may add up to more than the
// parent's. The recursion ends because the walk limits nesting.
std::string SectionText(const ImageSection &listed) {
  std::string name = SectionTypeName(listed.section.type);
  std::string text = name.empty() ? "type " + HexText(listed.section.type) : name;
  if (listed.lzma) text += "(LZMA)";
  text += " " + HexText(listed.section.size);
  // Volumes found in sections join the end of the list, so theirs comes later.
  if (listed.volume >= 0) text += " (its volume is listed below)";
  if (!listed.children.empty()) {
    text += " [";
    for (size_t i = 0; i < listed.children.size(); ++i) text += (i ? ", " : "") + SectionText(listed.children[i]);
    text += "]";
  }
  return text;
}

void ListVolume(const WalkedVolume &listed, std::string &listing) {
  const Volume &volume = listed.volume;
  // A length of 0x10000 with freeOffset 0xC000 reads as 0x4000 bytes free after 0xC000.
  listing += listed.where + ": " + HexText(volume.length) + " bytes, " + HexText(volume.length - volume.freeOffset) +
             " free after " + HexText(volume.freeOffset) + "\n";
  for (const ImageFile &file : listed.files) {
    char line[160];
    std::snprintf(line, sizeof line, "  %s  type 0x%02X  size 0x%zX  at 0x%zX", GuidText(file.header.name).c_str(),
                  file.header.type, file.header.size, file.header.offset);
    // The name is added outside the fixed buffer because its length has no limit here.
    listing += line + (file.uiName.empty() ? "" : "  " + file.uiName) + "\n";
    std::string type = FileTypeName(file.header.type);
    listing += "      " + (type.empty() ? "unassigned type" : type);
    for (size_t i = 0; i < file.sections.size(); ++i) listing += (i ? ", " : ": ") + SectionText(file.sections[i]);
    listing += "\n";
    if (!file.damage.empty()) listing += "      damaged: " + file.damage + "\n";
  }
}

// Offsets count from the run a section was read from: the file's data for the outermost, the
// decoded bytes for those inside an LZMA section.
nlohmann::json SectionJson(const ImageSection &listed) {
  nlohmann::json json = {{"type", listed.section.type},
                         {"typeName", SectionTypeName(listed.section.type)},
                         {"offset", listed.section.offset},
                         {"size", listed.section.size}};
  if (listed.guid) json["guid"] = GuidText(*listed.guid);
  // Present on a UI section even when empty, whereas a file's entry leaves out an empty name.
  if (listed.section.type == kSectionUserInterface) json["name"] = listed.uiName;
  if (listed.lzma) json["compression"] = "LZMA";
  if (listed.volume >= 0) json["volume"] = listed.volume;  // index into "volumes"
  if (!listed.children.empty()) {
    json["sections"] = nlohmann::json::array();
    for (const ImageSection &child : listed.children) json["sections"].push_back(SectionJson(child));
  }
  return json;
}

nlohmann::json VolumeJson(const WalkedVolume &listed) {
  const Volume &volume = listed.volume;
  nlohmann::json json = {{"where", listed.where},
                         {"length", volume.length},
                         {"freeOffset", volume.freeOffset},
                         {"free", volume.length - volume.freeOffset},
                         {"fileSystem", volume.fileSystem == kFfs3FileSystem ? "FFS3" : "FFS2"},
                         {"erasePolarity", volume.erasePolarity ? 1 : 0},
                         {"files", nlohmann::json::array()}};
  // For a volume found inside a section the stored offset is just 0, so the key is left out.
  if (listed.inImage) json["offset"] = listed.offset;
  for (const ImageFile &file : listed.files) {
    nlohmann::json entry = {{"guid", GuidText(file.header.name)},
                            {"type", file.header.type},
                            {"typeName", FileTypeName(file.header.type)},
                            {"offset", file.header.offset},
                            {"size", file.header.size},
                            {"sections", nlohmann::json::array()}};
    if (!file.uiName.empty()) entry["name"] = file.uiName;
    for (const ImageSection &section : file.sections) entry["sections"].push_back(SectionJson(section));
    if (!file.damage.empty()) entry["damage"] = file.damage;
    json["files"].push_back(std::move(entry));
  }
  return json;
}

}  // namespace

bool ListImage(std::span<const uint8_t> image, std::string &listing, std::string &error) {
  ImageContents contents;
  // False does not have to mean a cut-short list: an image without a compressed DXE volume is
  // walked to its end first. After damage, volumes not yet walked appear without files.
  bool whole = ReadImage(image, contents, error);
  for (const WalkedVolume &volume : contents.volumes) ListVolume(volume, listing);
  return whole;
}

bool ListImageJson(std::span<const uint8_t> image, std::string &json, std::string &error) {
  ImageContents contents;
  bool whole = ReadImage(image, contents, error);
  nlohmann::json document = {{"volumes", nlohmann::json::array()}};
  // The order must stay that of contents.volumes, since the "volume" numbers in sections index
  // this array.
  for (const WalkedVolume &volume : contents.volumes) document["volumes"].push_back(VolumeJson(volume));
  if (!whole) document["damage"] = error;
  // dump throws on a string that is not valid UTF-8, so names and messages must reach it as such.
  json += document.dump(2) + "\n";
  return whole;
}

}  // namespace firmware_volume
