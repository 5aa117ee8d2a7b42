// Builds a firmware volume (FFSv2, erase polarity 1) from whole firmware files: what an
// integrator adds to a flash layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace firmware_volume {

// The volume's block size; its length is a whole number of blocks.
inline constexpr size_t kVolumeBlockSize = 0x1000;

// A volume holding FILES in the order given, each 8-byte aligned, erased (0xFF) bytes between
// and after them. Each file is checked with ReadFirmwareFile first; a file that fails it, or
// one whose GUID an earlier file already has, is refused with ERROR set, which names the file by
// its entry in NAMES (when given) or else by its position.
std::optional<std::vector<uint8_t>> BuildVolume(std::span<const std::vector<uint8_t>> files, std::string &error,
                                                std::span<const std::string> names = {});

}  // namespace firmware_volume
