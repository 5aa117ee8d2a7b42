#include "add_files.h"

#include <pe_coff/pe_headers.h>

#include <algorithm>

#include "file_header.h"
#include "firmware_file.h"
#include "flash_image.h"
#include "reader_limits.h"
#include "lzma_codec.h"

namespace firmware_volume {
namespace {

using pe_coff::MachineName;

// Types the DXE dispatcher starts, or that drivers and applications read from a volume. Cores,
// PEI modules, pad files and unassigned types are refused: the DXE volume must not hold them, or
// nothing would ever start them.
bool AddableType(uint8_t type) {
  switch (type) {
    case kFileTypeRaw:
    case kFileTypeFreeform:
    case kFileTypeDriver:
    case kFileTypeCombinedPeimDriver:
    case kFileTypeApplication:
    case kFileTypeMm:
    case kFileTypeCombinedMmDxe:
      return true;
    default:
      return false;
  }
}

bool IsExecutableType(uint8_t type) {
  return type == kFileTypeDriver || type == kFileTypeCombinedPeimDriver || type == kFileTypeApplication ||
         type == kFileTypeMm || type == kFileTypeCombinedMmDxe;
}

// The machine of the first PE32 or TE section among SECTIONS of FILE; 0 when there is none at
// the top level.
uint16_t FileMachine(std::span<const uint8_t> file, const std::vector<Section> &sections) {
  for (const Section &section : sections) {
    if (section.type != kSectionPe32 && section.type != kSectionTe) continue;
    return pe_coff::ImageMachine(section.Body(file)).value_or(0);
  }
  return 0;
}

// The machine of the DXE core of the DXE volume LOCATION found; 0 when it cannot be told.
uint16_t DxeCoreMachine(const DxeVolumeLocation &location) {
  std::span<const uint8_t> volume = DxeVolumeBytes(location);
  for (const FileHeaderFields &file : location.dxe.files) {
    if (file.type != kFileTypeDxeCore) continue;
    std::span<const uint8_t> bytes = file.Bytes(volume);
    std::string ignored;
    auto sections = ReadSections(bytes, file.headerSize, SectionRules::kLayout, ignored);
    return sections ? FileMachine(bytes, *sections) : 0;
  }
  return 0;
}

// Checks that BYTES is exactly one sound firmware file, as written for a volume of erase polarity
// 1, that may start at any 8-byte boundary.
std::optional<FirmwareFile> ReadInputFile(std::span<const uint8_t> bytes, std::string &error) {
  auto file = ReadFirmwareFile(bytes, true, error);
  if (!file) return std::nullopt;
  if (file->attributes & (kFileAttribDataAlignment | kFileAttribDataAlignment2))
    return Refuse(error, "asks for data alignment beyond 8 bytes, which fwimage does not provide");
  return file;
}

// Checks that FILE (of BYTES) is one the DXE volume LOCATION found may hold.
bool CheckFileFits(std::span<const uint8_t> bytes, const FirmwareFile *file, const DxeVolumeLocation &location,
                   std::string &error) {
  if (!AddableType(file->type)) {
    std::string name = FileTypeName(file->type);
    return Fail(error, "a file of type " + HexText(file->type) + (name.empty() ? "" : " (" + name + ")") +
                   ", which the DXE volume must not hold: add drivers, applications or data files");
  }
  if (file->headerSize == kFileHeader2Size && !(location.dxe.fileSystem == kFfs3FileSystem))
    return Fail(error, "a large file, which the image's FFS2 DXE volume cannot hold");
  if (!IsExecutableType(file->type)) return true;
  if (file->sections.empty())
    return Fail(error, "a " + std::string(FileTypeName(file->type)) + " file without sections, which nothing can start");
  uint16_t machine = FileMachine(bytes, file->sections);
  uint16_t core = DxeCoreMachine(location);
  if (machine != 0 && core != 0 && machine != core && machine != pe_coff::kMachineEbc)
    return Fail(error, "an image for " + MachineName(machine) + " added to an image whose DXE core runs on " +
                   MachineName(core));
  return true;
}

// Every file GUID the image holds, in any of its volumes.
std::vector<GuidBytes> HeldNames(const ImageContents &contents) {
  std::vector<GuidBytes> names;
  for (const WalkedVolume &volume : contents.volumes)
    for (const FileHeaderFields &file : volume.volume.files) names.push_back(file.name);
  return names;
}

// Refuses a file that is damaged, given twice, or whose GUID the image already holds.
bool CheckInputFiles(std::span<const NamedBytes> files, const ImageContents &contents, std::string &error) {
  std::vector<GuidBytes> held = HeldNames(contents);
  std::vector<GuidBytes> given;
  for (const NamedBytes &file : files) {
    auto read = ReadInputFile(file.bytes, error);
    if (!read) return Fail(error, file.name + ": " + error);
    GuidBytes name = read->name;
    if (std::find(held.begin(), held.end(), name) != held.end())
      return Fail(error, file.name + ": file GUID " + GuidText(name) + " already present in the image");
    size_t earlier = size_t(std::find(given.begin(), given.end(), name) - given.begin());
    if (earlier < given.size())
      return Fail(error, file.name + ": file GUID " + GuidText(name) + " also in " + files[earlier].name);
    given.push_back(name);
    if (!CheckFileFits(file.bytes, &*read, *contents.dxe, error)) return Fail(error, file.name + ": " + error);
  }
  return true;
}

// Whether the DXE volume may grow: its section ends every run around it (so nothing after it
// moves), and no other volume shares the compressed section. Early phases that copy several
// volumes out of one compressed section (OVMF's) place each in a region whose size was fixed when
// the image was built; a larger volume overruns it and the image does not boot.
bool DxeVolumeMayGrow(const DxeVolumeLocation &location) {
  if (!location.others.empty()) return false;
  std::span<const SectionStep> path = location.toVolume;
  for (size_t depth = 0; depth < path.size(); ++depth) {
    std::span<const uint8_t> run = BodyOnPath(location.decoded, path.first(depth));
    if (path[depth].section.offset + path[depth].section.size != run.size()) return false;
  }
  return true;
}

// Grows VOLUME (its header holding a single kind of block) by whole blocks to at least LENGTH.
bool GrowVolume(std::vector<uint8_t> &volume, bool erasePolarity, size_t length, std::string &error) {
  VolumeHeader header = *ReadAt<VolumeHeader>(volume, 0);
  VolumeBlockMapEntry blocks = *ReadAt<VolumeBlockMapEntry>(volume, sizeof header);
  auto terminator = ReadAt<VolumeBlockMapEntry>(volume, sizeof header + sizeof blocks);
  if (!terminator || terminator->NumBlocks != 0 || terminator->Length != 0 || blocks.Length == 0)
    return Fail(error, "no room in the DXE volume, and its block map has more than one kind of block to grow it by");
  size_t added = (length - volume.size() + blocks.Length - 1) / blocks.Length;
  blocks.NumBlocks += uint32_t(added);
  header.FvLength += added * blocks.Length;
  WriteAt(std::span<uint8_t>(volume), 0, header);
  WriteAt(std::span<uint8_t>(volume), sizeof header, blocks);
  volume.resize(size_t(header.FvLength), ErasedByte(erasePolarity));
  SealVolumeHeader(volume);
  return true;
}

// The DXE volume with FILES written after its last file, each 8-byte aligned. A volume short of
// room grows when DxeVolumeMayGrow allows, to leave a file header's worth of free space after the
// last file's 8-byte aligned end, which readers such as UEFIExtract expect of free space.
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
    std::string room = "no room in the DXE volume: " + HexText(dxe.length - dxe.freeOffset) +
                       " bytes free, the files need " + HexText(end - dxe.freeOffset);
    if (!location.others.empty())
      return Refuse(error, room + "; the image's early phases copy this volume into a region of fixed size, so it "
                            "cannot grow: add fewer or smaller files");
    if (!DxeVolumeMayGrow(location)) return Refuse(error, room);
    if (!GrowVolume(volume, dxe.erasePolarity, AlignUp(end, kFileAlignment) + sizeof(FileHeader), error))
      return std::nullopt;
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
  if (!WriteFileSize(file, file.size()))
    return Refuse(error, "file holding the compressed section outgrows its header");
  SealFileChecksums(file);
  return file;
}

}  // namespace

std::optional<std::vector<uint8_t>> AddFiles(const NamedBytes &image, std::span<const NamedBytes> files,
                                             std::string &error, AddSummary *summary) {
  auto refuse = [&](std::string what) { return Refuse(error, image.name + ": " + what); };
  // The whole image is read, not only the way to its DXE volume: damage anywhere else would stay
  // in the output, which list would then refuse.
  ImageContents contents;
  if (!ReadImage(image.bytes, contents, error)) return refuse(error);
  const DxeVolumeLocation *location = &*contents.dxe;
  const ImageVolume &outer = location->outer;
  const FileHeaderFields &file = outer.volume.files[location->fileIndex];
  std::span<const uint8_t> dxeBytes = DxeVolumeBytes(*location);
  if (location->dxe.length != dxeBytes.size())
    return refuse("volume at " + HexText(outer.offset) + ": file " + GuidText(file.name) +
                  ": compressed section: volume at " + HexText(size_t(dxeBytes.data() - location->decoded.data())) +
                  ": volume of " + HexText(location->dxe.length) + " bytes in a section of " +
                  HexText(dxeBytes.size()));
  if (!CheckInputFiles(files, contents, error)) return std::nullopt;  // the message names its file
  if (file.offset + file.size != outer.volume.freeOffset)
    return refuse("unknown layout: files follow the compressed section's file in the volume at " +
                  HexText(outer.offset));

  auto volume = PlaceFiles(*location, files, error);
  if (!volume) return refuse(error);
  auto decoded = ReplaceOnPath(location->decoded, location->toVolume, *volume, error);
  if (!decoded) return refuse(error);
  if (decoded->size() > kMaxDecodedSectionSize)
    return refuse("the compressed section would hold " + HexText(decoded->size()) + " bytes, more than the " +
                  HexText(size_t(kMaxDecodedSectionSize)) + " fwimage reads back");
  auto compressed = LzmaEncode(*decoded, location->dictionarySize, error);
  if (!compressed) return refuse(error);
  auto data = ReplaceOnPath(OuterFileData(image.bytes, *location), location->toLzma, *compressed, error);
  if (!data) return refuse(error);
  auto newFile = RebuildOuterFile(file.Bytes(image.bytes.subspan(outer.offset)), file.headerSize, *data, error);
  if (!newFile) return refuse(error);
  if (file.offset + newFile->size() > outer.volume.length)
    return refuse("no room in the volume at " + HexText(outer.offset) + ": the compressed section's file needs " +
                  HexText(newFile->size()) + " bytes, there are " + HexText(outer.volume.length - file.offset));

  std::vector<uint8_t> output(image.bytes.begin(), image.bytes.end());
  auto fileStart = output.begin() + ptrdiff_t(outer.offset + file.offset);
  std::fill(fileStart, output.begin() + ptrdiff_t(outer.offset + outer.volume.length),
            ErasedByte(outer.volume.erasePolarity));
  std::copy(newFile->begin(), newFile->end(), fileStart);
  if (summary) {
    size_t usedAfter = location->dxe.freeOffset;
    for (const NamedBytes &added : files) usedAfter = AlignUp(usedAfter, kFileAlignment) + added.bytes.size();
    *summary = {files.size(), location->dxe.length - location->dxe.freeOffset, volume->size() - usedAfter,
                location->dxe.length, volume->size()};
  }
  return output;
}

}  // namespace firmware_volume
