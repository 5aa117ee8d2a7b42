// Reads a flash image whole, in one walk: its firmware volumes, the volumes found inside their
// sections (LZMA sections decoded on the way), every file and section of each, and, among them,
// the DXE volume that firmware builds keep inside an LZMA-compressed section. What fwimage lists
// and what it adds to are both this walk. Damage met on the way is reported with where it lies,
// never taken for "not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "section_edit.h"
#include "volume_reader.h"

namespace firmware_volume {

// One of the image's own volumes.
struct ImageVolume {
  size_t offset;  // in the image
  Volume volume;
};

// The FFS volumes of IMAGE, found by their signature at every 8-byte boundary. Volumes of other
// file systems are stepped over. Refuses a volume whose header or files are damaged.
std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error);

// A section as the walk met it, with the sections it holds.
struct ImageSection {
  Section section;                // offset within the run it was read from
  std::optional<GuidBytes> guid;  // of a GUID-defined section
  bool lzma = false;              // LZMA-compressed: CHILDREN are the sections it decodes to
  std::string uiName;             // of a UI section, in ASCII
  int volume = -1;                // of a volume-image section: its volume's index in ImageContents::volumes
  std::vector<ImageSection> children;
};

// A file of a volume as the walk met it.
struct ImageFile {
  FileHeaderFields header;  // its offset within its volume
  std::string uiName;       // of its UI section
  std::vector<ImageSection> sections;
  std::string damage;  // what the walk found wrong within it, where it stopped
};

// A volume the walk met.
struct WalkedVolume {
  std::string where;  // "volume at 0x40", "DXE volume in the compressed section of file ...", ...
  bool inImage;       // one of the image's own volumes, at OFFSET in the image
  size_t offset;
  Volume volume;
  std::vector<ImageFile> files;
};

// A volume found inside a compressed section.
struct DecodedVolume {
  size_t offset;  // in what the compressed section decodes to
  Volume volume;
};

// Where the DXE volume sits: a file of an image volume, the sections down to the LZMA section,
// what that decodes to, and the sections down to the volume-image section holding the DXE volume.
struct DxeVolumeLocation {
  ImageVolume outer;
  size_t fileIndex;                   // in outer.volume.files
  std::vector<SectionStep> toLzma;    // within the file's data; the last step is the LZMA section
  std::vector<uint8_t> decoded;       // what the LZMA section decodes to
  uint32_t dictionarySize;            // of the LZMA section's header
  std::vector<SectionStep> toVolume;  // within DECODED; the last step is the volume-image section
  Volume dxe;                         // whose bytes are the body of that last section
  std::vector<DecodedVolume> others;  // the other volumes DECODED holds, met before the DXE volume
};

// What one walk of an image read.
struct ImageContents {
  std::deque<WalkedVolume> volumes;  // the image's own, then those found inside sections, as met
  // The first volume-image section, inside an LZMA section of a file of one of the image's own
  // volumes, whose volume holds a DXE core.
  std::optional<DxeVolumeLocation> dxe;
};

// Reads IMAGE whole into CONTENTS: every volume, file and section, depth first, and the
// volumes inside sections after the image's own, at most kMaxSectionNesting sections deep and
// kMaxDecodedBytesPerRun bytes decoded in all. False, with ERROR set, when the image holds no
// volume, when anything in it is damaged ("volume at 0x...: file GUID: section at 0x...: what
// is wrong", down the path), and when it holds no compressed DXE volume; CONTENTS then holds
// what was read before, the damage marked on the file where it was met.
bool ReadImage(std::span<const uint8_t> image, ImageContents &contents, std::string &error);

// The bytes of the DXE volume LOCATION found.
std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location);
// The data (past the header) of the file of the image volume LOCATION found.
std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location);

}  // namespace firmware_volume
