/*
 * Reads a whole image into a tree of volumes, files and sections and prints it as text or JSON.
 * Lister::Read queues the volumes of the image, then lists each one's files; ListRun walks a
 * file's sections, decodes LZMA data and calls itself on it, and ListVolumeSection adds each
 * volume met inside a section to the end of the same queue. Reading stops at the first damage, but
 * what was listed until then stays, so ListImage and ListImageJson print it before returning
 * false. CheckImage runs the same read and prints nothing.
 */
#include "image_listing.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <algorithm>
#include <deque>
#include <optional>

#include "flash_image.h"
#include "reader_limits.h"
#include "lzma_codec.h"

namespace firmware_volume {
namespace {

struct ListedSection {
  Section section;
  std::string guid;          // of a GUID-defined section
  std::string detail;        // "LZMA", a UI name
  int volume = -1;           // index of the volume a volume-image section holds
  std::vector<ListedSection> children;
};

struct ListedFile {
  VolumeFile file;
  std::string uiName;
  std::vector<ListedSection> sections;
  // Set only on the file at which reading stopped, without the volume and file names that ERROR
  // carries.
  std::string damage;
};

struct ListedVolume {
  std::string title;
  size_t offset;  // in the image, or in what a compressed section decodes to
  Volume volume;
  std::vector<ListedFile> files;
};

// Reads the image into volumes, files and sections, depth first, with one walk.
class Lister {
 public:
  explicit Lister(std::span<const uint8_t> image) : image_(image) {}

  bool Read(std::string &error) {
    auto top = FindVolumes(image_, error);
    if (!top) return false;
    for (const ImageVolume &volume : *top)
      AddVolume("volume at " + HexText(volume.offset), volume.offset, image_.subspan(volume.offset), volume.volume);
    // Volumes found inside sections join the list as they are met; walk each in turn.
    for (size_t index = 0; index < volumes_.size(); ++index) {
      // The loop uses an index, not an iterator, because ListFiles can push to volumes_. With two
      // volumes in the image, one found in volume 0 becomes index 2 and is read after volume 1.
      if (!ListFiles(index, error)) return false;
    }
    if (!dxeFound_) return Fail(error, "no volume holds a compressed DXE volume");
    return true;
  }

  const std::deque<ListedVolume> &volumes() const { return volumes_; }

 private:
  // What ListFiles needs of the volume with the same index in volumes_: its bytes, and the nesting
  // depth at which its files' sections start.
  struct Pending {
    std::span<const uint8_t> bytes;
    size_t depth;
  };

  void AddVolume(std::string title, size_t offset, std::span<const uint8_t> bytes, const Volume &volume,
                 size_t depth = 0) {
    volumes_.push_back({std::move(title), offset, volume, {}});
    pending_.push_back({bytes.first(volume.length), depth});
  }

  bool ListFiles(size_t index, std::string &error) {
    // A deque keeps this reference valid while AddVolume appends to volumes_ during the loop.
    ListedVolume &volume = volumes_[index];
    Pending pending = pending_[index];
    for (const VolumeFile &file : volume.volume.files) {
      // The entry goes in before its sections are read, so a damaged file still shows up with the
      // sections read so far.
      volume.files.push_back({file, "", {}, ""});
      if (!IsSectionedFileType(file.type)) continue;
      std::span<const uint8_t> data = pending.bytes.subspan(file.offset + file.headerSize, file.size - file.headerSize);
      std::string where = volume.title + ": file " + GuidText(file.name) + ": ";
      if (!ListRun(data, volumes_[index].files.back().sections, file, pending.depth, error)) {
        volumes_[index].files.back().damage = error;
        error = where + error;
        return false;
      }
      // Only UI sections directly in the file count; if there are several, the last one names it.
      for (const ListedSection &section : volumes_[index].files.back().sections)
        if (section.section.type == kSectionUserInterface) volumes_[index].files.back().uiName = section.detail;
    }
    return true;
  }

  // Lists the sections of RUN into OUT, decoding LZMA sections and reading the volumes of
  // volume-image sections on the way.
  bool ListRun(std::span<const uint8_t> run, std::vector<ListedSection> &out, const VolumeFile &file, size_t depth,
               std::string &error) {
    // levels[n] is the list that takes sections whose path has n + 1 steps.
    std::vector<std::vector<ListedSection> *> levels = {&out};
    std::vector<SectionStep> path;
    SectionVisitor visit = [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &steps, size_t level,
                               std::string &damage) {
      const Section &section = steps.back().section;
      // Cutting to the path's length drops the child list of the previous sibling before push_back
      // can move it. For paths of 1, 2 and 1 steps the targets are OUT, the first section's
      // children, and OUT again. The path's size is used, not LEVEL, which starts above 0 for
      // nested runs.
      levels.resize(steps.size());
      levels.back()->push_back({section, "", "", -1, {}});
      ListedSection &listed = levels.back()->back();
      levels.push_back(&listed.children);
      std::span<const uint8_t> body = bytes.subspan(section.headerSize);
      if (section.type == kSectionUserInterface) listed.detail = UiSectionText(body);
      if (section.type == kSectionFirmwareVolumeImage) return ListVolumeSection(body, listed, file, level, damage);
      if (section.type != kSectionGuidDefined) return Visit::kGoOn;
      auto guided = ReadGuidDefined(bytes, section.headerSize, damage);
      if (!guided) return Visit::kDamaged;
      listed.guid = GuidText(guided->guid);
      if (!(guided->guid == kLzmaSectionGuid)) return Visit::kGoOn;
      listed.detail = "LZMA";
      auto decoded = LzmaDecode(bytes.subspan(steps.back().bodyStart), budget_, damage);
      if (!decoded) return damage = "compressed section: " + damage, Visit::kDamaged;
      // Volumes queued from this data keep spans into it and are read after ListRun has returned,
      // so the bytes are kept as long as the Lister.
      decoded_.push_back(std::move(*decoded));
      // Tells ListVolumeSection that it is looking at decoded data, and which file that came from.
      compressedFile_ = &file;
      std::vector<ListedSection> inner;
      if (!ListRun(decoded_.back(), inner, file, level + 1, damage)) {
        listed.children = std::move(inner);
        damage = "compressed section: " + damage;
        return Visit::kDamaged;
      }
      compressedFile_ = nullptr;
      listed.children = std::move(inner);
      return Visit::kGoOn;
    };
    // The visitor never returns kFound, so a walk without damage has covered the whole run.
    return WalkSections(run, path, visit, error, depth) != Visit::kDamaged;
  }

  Visit ListVolumeSection(std::span<const uint8_t> body, ListedSection &listed, const VolumeFile &file, size_t depth,
                          std::string &damage) {
    auto volume = ReadVolume(body, damage);
    if (!volume) return damage = "volume: " + damage, Visit::kDamaged;
    // Only the first such volume inside compressed data is titled as the DXE volume; a DXE core in
    // an uncompressed volume does not satisfy Read.
    bool dxe = !dxeFound_ && compressedFile_ != nullptr &&
               std::any_of(volume->files.begin(), volume->files.end(),
                           [](const VolumeFile &held) { return held.type == kFileTypeDxeCore; });
    std::string title;
    if (dxe) {
      dxeFound_ = true;
      title = "DXE volume in the compressed section of file " + GuidText(file.name) + " (decoded: " +
              HexText(decoded_.back().size()) + " bytes)";
    } else {
      title = "volume in a section of file " + GuidText(file.name) +
              (compressedFile_ ? " (in its compressed section)" : "");
    }
    listed.volume = int(volumes_.size());
    // A volume counts as one more level, so volumes nested in volumes also run into the depth
    // limit of WalkSections.
    AddVolume(title, 0, body, *volume, depth + 1);
    return Visit::kGoOn;
  }

  std::span<const uint8_t> image_;
  std::deque<ListedVolume> volumes_;
  std::deque<Pending> pending_;
  std::deque<std::vector<uint8_t>> decoded_;  // what compressed sections decode to, kept for their volumes
  const VolumeFile *compressedFile_ = nullptr;
  bool dxeFound_ = false;
  uint64_t budget_ = kMaxDecodedBytesPerRun;
};

// Builds one section's text by recursion, children in brackets: an LZMA section of 0x200 bytes
// with one child of 0x80 reads as NAME(LZMA) 0x200 [NAME 0x80]. A UI section's name is left out
// here; ListVolume puts it on the file's line.
std::string SectionText(const ListedSection &listed) {
  std::string name = SectionTypeName(listed.section.type);
  std::string text = name.empty() ? "type " + HexText(listed.section.type) : name;
  if (!listed.detail.empty() && listed.section.type == kSectionGuidDefined) text += "(" + listed.detail + ")";
  text += " " + HexText(listed.section.size);
  if (listed.volume >= 0) text += " (its volume is listed below)";
  if (!listed.children.empty()) {
    text += " [";
    for (size_t i = 0; i < listed.children.size(); ++i) text += (i ? ", " : "") + SectionText(listed.children[i]);
    text += "]";
  }
  return text;
}

void ListVolume(const ListedVolume &listed, std::string &listing) {
  const Volume &volume = listed.volume;
  listing += listed.title + ": " + HexText(volume.length) + " bytes, " + HexText(volume.length - volume.freeOffset) +
             " free after " + HexText(volume.freeOffset) + "\n";
  for (const ListedFile &file : listed.files) {
    char line[160];
    // uiName has no fixed length, so it is appended as a string and not printed into LINE, where
    // snprintf would cut it.
    std::snprintf(line, sizeof line, "  %s  type 0x%02X  size 0x%zX  at 0x%zX", GuidText(file.file.name).c_str(),
                  file.file.type, file.file.size, file.file.offset);
    listing += line + (file.uiName.empty() ? "" : "  " + file.uiName) + "\n";
    std::string type = FileTypeName(file.file.type);
    listing += "      " + (type.empty() ? "unassigned type" : type);
    for (size_t i = 0; i < file.sections.size(); ++i) listing += (i ? ", " : ": ") + SectionText(file.sections[i]);
    listing += "\n";
    if (!file.damage.empty()) listing += "      damaged: " + file.damage + "\n";
  }
}

// Offsets count from the start of the run a section lies in, so a child's offset is relative to
// its parent's contents, decoded if the parent is an LZMA section.
nlohmann::json SectionJson(const ListedSection &listed) {
  nlohmann::json json = {{"type", listed.section.type},
                         {"typeName", SectionTypeName(listed.section.type)},
                         {"offset", listed.section.offset},
                         {"size", listed.section.size}};
  if (!listed.guid.empty()) json["guid"] = listed.guid;
  if (listed.section.type == kSectionUserInterface) json["name"] = listed.detail;
  if (listed.detail == "LZMA") json["compression"] = "LZMA";
  if (listed.volume >= 0) json["volume"] = listed.volume;  // index into "volumes"
  if (!listed.children.empty()) {
    json["sections"] = nlohmann::json::array();
    for (const ListedSection &child : listed.children) json["sections"].push_back(SectionJson(child));
  }
  return json;
}

nlohmann::json VolumeJson(const ListedVolume &listed) {
  const Volume &volume = listed.volume;
  nlohmann::json json = {{"where", listed.title},
                         {"length", volume.length},
                         {"freeOffset", volume.freeOffset},
                         {"free", volume.length - volume.freeOffset},
                         {"fileSystem", volume.fileSystem == kFfs3FileSystem ? "FFS3" : "FFS2"},
                         {"erasePolarity", volume.erasePolarity ? 1 : 0},
                         {"files", nlohmann::json::array()}};
  // Only titles of volumes lying directly in the image start this way; those found in sections
  // begin with "volume in a" or "DXE volume" and get no offset. Rewording a title in Read
  // therefore changes the JSON.
  if (listed.title.rfind("volume at ", 0) == 0) json["offset"] = listed.offset;
  for (const ListedFile &file : listed.files) {
    nlohmann::json entry = {{"guid", GuidText(file.file.name)},
                            {"type", file.file.type},
                            {"typeName", FileTypeName(file.file.type)},
                            {"offset", file.file.offset},
                            {"size", file.file.size},
                            {"sections", nlohmann::json::array()}};
    if (!file.uiName.empty()) entry["name"] = file.uiName;
    for (const ListedSection &section : file.sections) entry["sections"].push_back(SectionJson(section));
    if (!file.damage.empty()) entry["damage"] = file.damage;
    json["files"].push_back(std::move(entry));
  }
  return json;
}

}  // namespace

bool ListImage(std::span<const uint8_t> image, std::string &listing, std::string &error) {
  Lister lister(image);
  bool whole = lister.Read(error);
  for (const ListedVolume &volume : lister.volumes()) ListVolume(volume, listing);
  return whole;
}

bool CheckImage(std::span<const uint8_t> image, std::string &error) { return Lister(image).Read(error); }

bool ListImageJson(std::span<const uint8_t> image, std::string &json, std::string &error) {
  Lister lister(image);
  bool whole = lister.Read(error);
  nlohmann::json document = {{"volumes", nlohmann::json::array()}};
  for (const ListedVolume &volume : lister.volumes()) document["volumes"].push_back(VolumeJson(volume));
  // An image with no compressed DXE volume also gets this key, even when everything it holds was
  // read without trouble.
  if (!whole) document["damage"] = error;
  json += document.dump(2) + "\n";
  return whole;
}

}  // namespace firmware_volume
