#include "ata_identify_data.h"

#include <algorithm>
#include <string>

namespace boardsim {
namespace {

constexpr uint16_t kConfigFixedAta = 0x0040;    // fixed (non-removable) ATA device
constexpr uint16_t kConfigAtapiDisk = 0x8580;   // packet device, CD/DVD kind, removable
constexpr uint16_t kLbaSupported = 1u << 9;     // word 49
constexpr uint16_t kValidWord = 0x4000;         // bits 15:14 = 01 in words 83, 106
constexpr uint16_t kLba48 = 1u << 10;           // words 83, 86
constexpr uint16_t kLongLogicalSector = 1u << 12;  // word 106
constexpr uint64_t kMax28BitSectors = 0x0FFFFFFF;

struct Words {
  std::array<uint8_t, 512> bytes{};
  void Set(size_t word, uint16_t value) {
    bytes[2 * word] = uint8_t(value);
    bytes[2 * word + 1] = uint8_t(value >> 8);
  }
  // ATA strings: two characters a word, the first in the high byte, padded with spaces.
  void SetText(size_t first, size_t words, const std::string &text) {
    for (size_t i = 0; i < words; i++) {
      char high = 2 * i < text.size() ? text[2 * i] : ' ';
      char low = 2 * i + 1 < text.size() ? text[2 * i + 1] : ' ';
      Set(first + i, uint16_t((uint8_t(high) << 8) | uint8_t(low)));
    }
  }
};

}  // namespace

std::array<uint8_t, 512> BuildIdentifyData(const DiskConfig &disk) {
  if (disk.identify) return *disk.identify;
  Words id;
  id.Set(0, disk.atapi ? kConfigAtapiDisk : kConfigFixedAta);
  id.SetText(10, 10, "BOARDSIM" + std::to_string(disk.channel));
  id.SetText(23, 4, "1.0");
  id.SetText(27, 20, disk.model);
  id.Set(49, kLbaSupported);
  // Words 60-61 hold what 28-bit addressing reaches; the full count is in 100-103.
  uint64_t sectors28 = disk.lba48 ? std::min(disk.sectors, kMax28BitSectors) : disk.sectors;
  id.Set(60, uint16_t(sectors28));
  id.Set(61, uint16_t(sectors28 >> 16));
  id.Set(83, uint16_t(kValidWord | (disk.lba48 ? kLba48 : 0)));
  id.Set(86, disk.lba48 ? kLba48 : 0);
  if (disk.lba48) {
    for (size_t i = 0; i < 4; i++) id.Set(100 + i, uint16_t(disk.sectors >> (16 * i)));
  }
  if (disk.logical_sector_bytes > 512) {
    id.Set(106, uint16_t(kValidWord | kLongLogicalSector));
    uint32_t words = disk.logical_sector_bytes / 2;
    id.Set(117, uint16_t(words));
    id.Set(118, uint16_t(words >> 16));
  } else {
    id.Set(106, kValidWord);
  }
  return id.bytes;
}

}  // namespace boardsim
