// Finds the firmware volumes of a flash image and, among them, the DXE volume that firmware
// builds keep inside an LZMA-compressed section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "section_walk.h"
#include "volume_reader.h"

namespace firmware_volume {

struct ImageVolume {
  size_t offset;  // in the image
  Volume volume;
};

// The FFS volumes of IMAGE, found by their signature at every 8-byte boundary. Volumes of other
// file systems are stepped over. Refuses a volume whose header or files are damaged.
std::optional<std::vector<ImageVolume>> FindVolumes(std::span<const uint8_t> image, std::string &error);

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
};

// Finds the first volume-image section, inside an LZMA section of a file of IMAGE, whose volume
// holds a DXE core. Refuses an image without one, and damage met on the way.
std::optional<DxeVolumeLocation> FindDxeVolume(std::span<const uint8_t> image, std::string &error);

// The bytes of the DXE volume LOCATION found.
std::span<const uint8_t> DxeVolumeBytes(const DxeVolumeLocation &location);
// The data (past the header) of the file of the image volume LOCATION found.
std::span<const uint8_t> OuterFileData(std::span<const uint8_t> image, const DxeVolumeLocation &location);

}  // namespace firmware_volume
