// Finds the firmware volumes of a flash image and, among them, the DXE volume that firmware
// builds keep inside an LZMA-compressed section. Damage met on the way is reported with where it
// lies, never taken for "not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "section_edit.h"
#include "volume_reader.h"

namespace firmware_volume {

struct ImageVolume {
  size_t offset;  // in the image
  Volume volume;
};

// The FFS volumes of IMAGE, found by their signature at every 8-byte boundary. Volumes of other
// file systems are stepped over. Refuses a volume whose header or files are damaged.
std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error);

// What a visitor of WalkSections tells the walk.
enum class Visit { kGoOn, kFound, kDamaged };
// Called with a section's bytes, the path to it (ending with it, its bodyStart set: past the
// GUID-defined header for a GUID-defined section, past the common header otherwise) and its
// nesting depth (0 for a
// section of the run the walk started on, plus DEPTH given to WalkSections). A visitor that
// returns kDamaged sets ERROR.
using SectionVisitor =
    std::function<Visit(std::span<const uint8_t> section, std::vector<SectionStep> &path, size_t depth, std::string &error)>;

// Visits, depth first, the sections of RUN and those inside GUID-defined sections whose data
// needs no processing and carries no authentication (so a changed copy stays valid), at most
// kMaxSectionNesting deep. Damage (a run that is not made of sections, a GUID-defined header
// that lies, nesting too deep) ends the walk with kDamaged and ERROR saying where, as
// "section at 0x...: ..." down the path; damage a visitor reports is passed on as it says it.
Visit WalkSections(std::span<const uint8_t> run, std::vector<SectionStep> &path, const SectionVisitor &visit,
                   std::string &error, size_t depth = 0);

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

// Finds the first volume-image section, inside an LZMA section of a file of IMAGE, whose volume
// holds a DXE core. Refuses an image without one, and damage met on the way. At most
// kMaxDecodedBytesPerRun bytes are decoded in all.
std::optional<DxeVolumeLocation> FindDxeVolume(std::span<const uint8_t> image, std::string &error);

// The bytes of the DXE volume LOCATION found.
std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location);
// The data (past the header) of the file of the image volume LOCATION found.
std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location);

}  // namespace firmware_volume
