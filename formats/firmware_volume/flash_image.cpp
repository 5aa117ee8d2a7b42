#include "flash_image.h"

#include <algorithm>
#include <functional>

#include "lzma_codec.h"
#include "reader_limits.h"

namespace firmware_volume {
namespace {

// What a visitor of WalkSections tells the walk.
enum class Visit { kGoOn, kDamaged };

// Sets ERROR to WHY and tells the walk to stop.
Visit Damaged(std::string &error, std::string why) {
  error = std::move(why);
  return Visit::kDamaged;
}

// Called with a section's bytes, the path to it (ending with it, its bodyStart set: past the
// GUID-defined header for a GUID-defined section, past the common header otherwise) and its
// nesting depth. A visitor that returns kDamaged sets ERROR, naming the place within the section.
using SectionVisitor = std::function<Visit(std::span<const uint8_t> section, std::vector<SectionStep> &path,
                                           size_t depth, std::string &error)>;

// Visits, depth first, the sections of RUN and those inside GUID-defined sections whose data
// needs no processing and carries no authentication (so a changed copy stays valid), at most
// kMaxSectionNesting deep. Damage (a run that is not made of sections, a GUID-defined header
// that lies, nesting too deep) ends the walk with ERROR saying where, as "section at 0x...: ..."
// down the path.
Visit WalkSections(std::span<const uint8_t> run, std::vector<SectionStep> &path, const SectionVisitor &visit,
                   std::string &error, size_t depth) {
  if (depth >= kMaxSectionNesting)
    return Damaged(error, "sections nested more than " + std::to_string(kMaxSectionNesting) + " deep");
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
      if (!guided) return Damaged(error, where + error);
      path.back().bodyStart = guided->dataOffset;
    }
    if (visit(bytes, path, depth, error) == Visit::kDamaged) return Visit::kDamaged;
    if (guided && !(guided->guid == kLzmaSectionGuid) &&
        !(guided->attributes & (kGuidedSectionProcessingRequired | kGuidedSectionAuthStatusValid))) {
      if (WalkSections(bytes.subspan(guided->dataOffset), path, visit, error, depth + 1) == Visit::kDamaged)
        return Damaged(error, where + error);
    }
    path.pop_back();
  }
  return Visit::kGoOn;
}

bool HoldsDxeCore(const Volume &volume) {
  return std::any_of(volume.files.begin(), volume.files.end(),
                     [](const FileHeaderFields &file) { return file.type == kFileTypeDxeCore; });
}

// Reads an image into its contents with one walk: the volumes of the image first, then each
// volume found inside a section, in the order met.
class ImageWalk {
 public:
  ImageWalk(std::span<const uint8_t> image, ImageContents &contents) : image_(image), contents_(contents) {}

  bool Read(std::string &error) {
    auto volumes = FindVolumes(image_, error);
    if (!volumes) return false;
    if (volumes->empty()) return Fail(error, "no firmware volume found");
    for (const ImageVolume &volume : *volumes) {
      imageVolumes_.push_back(volume);
      AddVolume({"volume at " + HexText(volume.offset), true, volume.offset, volume.volume, {}},
                image_.subspan(volume.offset), 0, int(imageVolumes_.size() - 1));
    }
    // Volumes found inside sections join the list as they are met; walk each in turn.
    for (size_t index = 0; index < contents_.volumes.size(); ++index) {
      if (!WalkFiles(index, error)) return false;
    }
    if (!contents_.dxe) return Fail(error, "no volume holds a compressed DXE volume");
    return true;
  }

 private:
  // Where the volume at the same index of contents_.volumes lies.
  struct Pending {
    std::span<const uint8_t> bytes;
    size_t depth;
    int imageVolume;  // its index in imageVolumes_; -1 for a volume found inside a section
  };

  // The file whose sections are being walked, and the compressed section around them.
  struct FileContext {
    const FileHeaderFields *file;
    int imageVolume;
    size_t fileIndex;
    bool compressed = false;  // within an LZMA section
    // The LZMA section, directly in a file of an image volume, whose decoded sections are being
    // walked: where the DXE volume may lie; and what it decodes to.
    DxeVolumeLocation *candidate = nullptr;
    std::span<const uint8_t> decoded = {};
  };

  void AddVolume(WalkedVolume volume, std::span<const uint8_t> bytes, size_t depth, int imageVolume) {
    pending_.push_back({bytes.first(volume.volume.length), depth, imageVolume});
    contents_.volumes.push_back(std::move(volume));
  }

  bool WalkFiles(size_t index, std::string &error) {
    // A reference into the deque stays valid while volumes are appended to it.
    WalkedVolume &volume = contents_.volumes[index];
    Pending pending = pending_[index];
    for (size_t fileIndex = 0; fileIndex < volume.volume.files.size(); ++fileIndex) {
      const FileHeaderFields &file = volume.volume.files[fileIndex];
      volume.files.push_back({file, "", {}, ""});
      ImageFile &walked = volume.files.back();
      if (!IsSectionedFileType(file.type)) continue;
      FileContext context{&file, pending.imageVolume, fileIndex};
      if (!WalkRun(file.Data(pending.bytes), walked.sections, context, pending.depth, error)) {
        walked.damage = error;
        return Fail(error, volume.where + ": file " + GuidText(file.name) + ": " + error);
      }
      for (const ImageSection &section : walked.sections)
        if (section.section.type == kSectionUserInterface) walked.uiName = section.uiName;
    }
    return true;
  }

  // Walks the sections of RUN into OUT, decoding LZMA sections and reading the volumes of
  // volume-image sections on the way.
  bool WalkRun(std::span<const uint8_t> run, std::vector<ImageSection> &out, FileContext &context, size_t depth,
               std::string &error) {
    std::vector<std::vector<ImageSection> *> levels = {&out};
    std::vector<SectionStep> path;
    SectionVisitor visit = [&](std::span<const uint8_t> bytes, std::vector<SectionStep> &steps, size_t level,
                               std::string &damage) {
      const Section &section = steps.back().section;
      levels.resize(steps.size());
      levels.back()->push_back({section, std::nullopt, false, "", -1, {}});
      ImageSection &walked = levels.back()->back();
      levels.push_back(&walked.children);
      std::span<const uint8_t> body = bytes.subspan(section.headerSize);
      if (section.type == kSectionUserInterface) walked.uiName = UiSectionText(body);
      if (section.type == kSectionFirmwareVolumeImage)
        return WalkVolumeSection(body, walked, context, steps, level, damage);
      if (section.type != kSectionGuidDefined) return Visit::kGoOn;
      auto guided = ReadGuidDefined(bytes, section.headerSize, damage);  // the walk read it whole before
      if (!guided) return Visit::kDamaged;
      walked.guid = guided->guid;
      if (!(guided->guid == kLzmaSectionGuid)) return Visit::kGoOn;
      walked.lzma = true;
      std::span<const uint8_t> compressed = bytes.subspan(steps.back().bodyStart);
      auto decoded = LzmaDecode(compressed, budget_, damage);
      if (!decoded) return Damaged(damage, "compressed section: " + damage);
      decoded_.push_back(std::move(*decoded));
      FileContext inner{context.file, context.imageVolume, context.fileIndex, true, nullptr, decoded_.back()};
      std::optional<DxeVolumeLocation> candidate;
      if (context.imageVolume >= 0 && !context.compressed && !contents_.dxe) {
        candidate = DxeVolumeLocation{imageVolumes_[size_t(context.imageVolume)], context.fileIndex, steps, {},
                                      LzmaDictionarySize(compressed), {}, {}, {}};
        inner.candidate = &*candidate;
      }
      if (!WalkRun(inner.decoded, walked.children, inner, level + 1, damage))
        return Damaged(damage, "compressed section: " + damage);
      return Visit::kGoOn;
    };
    return WalkSections(run, path, visit, error, depth) != Visit::kDamaged;
  }

  Visit WalkVolumeSection(std::span<const uint8_t> body, ImageSection &walked, FileContext &context,
                          const std::vector<SectionStep> &steps, size_t depth, std::string &damage) {
    auto volume = ReadVolume(body, damage);
    if (!volume) return Damaged(damage, "volume: " + damage);
    std::string file = GuidText(context.file->name);
    std::string where =
        "volume in a section of file " + file + (context.compressed ? " (in its compressed section)" : "");
    if (DxeVolumeLocation *candidate = context.candidate; candidate && !contents_.dxe) {
      std::span<const uint8_t> decoded = context.decoded;
      if (HoldsDxeCore(*volume)) {
        candidate->decoded.assign(decoded.begin(), decoded.end());
        candidate->toVolume = steps;
        candidate->dxe = *volume;
        contents_.dxe = std::move(*candidate);
        where = "DXE volume in the compressed section of file " + file + " (decoded: " + HexText(decoded.size()) +
                " bytes)";
      } else {
        candidate->others.push_back({size_t(body.data() - decoded.data()), *volume});
      }
    }
    walked.volume = int(contents_.volumes.size());
    AddVolume({where, false, 0, *volume, {}}, body, depth + 1, -1);
    return Visit::kGoOn;
  }

  std::span<const uint8_t> image_;
  ImageContents &contents_;
  std::vector<ImageVolume> imageVolumes_;
  std::deque<Pending> pending_;
  std::deque<std::vector<uint8_t>> decoded_;  // what compressed sections decode to, kept for their volumes
  uint64_t budget_ = kMaxDecodedBytesPerRun;
};

}  // namespace

std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error) {
  std::vector<ImageVolume> volumes;
  size_t at = 0;
  while (auto header = ReadAt<VolumeHeader>(image, at)) {
    if (header->Signature != kVolumeSignature) {
      at += kFileAlignment;
      continue;
    }
    if (!(header->FileSystemGuid == kFfs2FileSystem) && !(header->FileSystemGuid == kFfs3FileSystem)) {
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

bool ReadImage(std::span<const uint8_t> image, ImageContents &contents, std::string &error) {
  return ImageWalk(image, contents).Read(error);
}

std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location) {
  return BodyOnPath(location.decoded, location.toVolume);
}

std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location) {
  const FileHeaderFields &file = location.outer.volume.files[location.fileIndex];
  return file.Data(image.subspan(location.outer.offset));
}

}  // namespace firmware_volume
