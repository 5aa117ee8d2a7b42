/*
 * Reads the memory map of a board description: which memory channels hold which DIMMs, and which
 * address regions belong to which socket. ReadMemoryMap walks the two arrays, lets a reader build
 * and range-check one entry, compares it with the entries already accepted, and only then appends
 * it. A repeated key is therefore reported at its later entry. Problems go to Refuse with the path
 * of the entry, and the code relies on that call not returning.
 */
#include <algorithm>

#include "board_limits.h"
#include "board_sections.h"
#include "hex_text.h"
#include "toml_fields.h"

namespace boardsim::board_file {
namespace {

// The HOB has three socket blocks of eight channels and eight region slots.
constexpr uint64_t kMaxSocket = 2;
constexpr uint64_t kMaxChannel = 7;
constexpr uint64_t kMaxRegionIndex = 7;
// This comes to 3 * 8 = 24, which is also the number of distinct socket and channel pairs and of
// socket and index pairs. As repeats are refused, the limit does not shut out a valid map.
constexpr size_t kMaxEntries = (kMaxSocket + 1) * 8;

// socket and channel are required. Without dimms, or with an empty list, the channel is returned
// with no DIMMs added.
MemoryChannelConfig ReadChannel(const toml::node &node, const std::string &path) {
  TableFields fields(node, path, {"socket", "channel", "dimms"});
  MemoryChannelConfig channel;
  channel.socket = static_cast<uint8_t>(
      ReadUnsigned(fields.Require("socket"), fields.PathOf("socket"), 0, kMaxSocket));
  channel.channel = static_cast<uint8_t>(
      ReadUnsigned(fields.Require("channel"), fields.PathOf("channel"), 0, kMaxChannel));
  if (const toml::node *value = fields.Find("dimms")) {
    std::string dimms_path = fields.PathOf("dimms");
    const toml::array &dimms = ReadArray(*value, dimms_path, limits::kDimmsPerChannel, "DIMMs");
    for (size_t i = 0; i < dimms.size(); ++i) {
      TableFields dimm_fields(dimms[i], IndexPath(dimms_path, i), {"slot", "width"});
      DimmConfig dimm;
      // Slots count from 0, so the highest one is one less than the number of DIMMs a channel can
      // hold.
      dimm.slot = static_cast<uint8_t>(ReadUnsigned(
          dimm_fields.Require("slot"), dimm_fields.PathOf("slot"), 0, limits::kDimmsPerChannel - 1));
      dimm.width = static_cast<uint8_t>(
          ReadUnsigned(dimm_fields.Require("width"), dimm_fields.PathOf("width"), 0, 0xFF));
      // Compares with the DIMMs already accepted for this channel only; another channel may use
      // the same slot numbers.
      if (std::any_of(channel.dimms.begin(), channel.dimms.end(),
                      [&](const DimmConfig &other) { return other.slot == dimm.slot; }))
        Refuse(dimms[i], dimm_fields.PathOf("slot"), "slot " + std::to_string(dimm.slot) + " given twice");
      channel.dimms.push_back(dimm);
    }
  }
  return channel;
}

// Base and size take the whole 64-bit range; TOML integers stop at 2^63 - 1, so a value may also
// be a string in decimal or 0x hex ("0xFFFFFFFFFFFFF000").
uint64_t ReadAddress(const toml::node &node, const std::string &path) {
  if (!node.is_string()) return ReadUnsigned(node, path, 0, INT64_MAX);
  uint64_t value = 0;
  // The string form has no upper bound besides what fits in 64 bits, so it is the way to give 2^63
  // and above.
  if (!ParseUnsigned(node.as_string()->get(), value))
    Refuse(node, path, "expected a 64-bit number in decimal or 0x hex");
  return value;
}

// All four keys are required. base and size are stored as given, and a size of 0 is accepted.
MemoryRegionConfig ReadRegion(const toml::node &node, const std::string &path) {
  TableFields fields(node, path, {"socket", "index", "base", "size"});
  MemoryRegionConfig region;
  region.socket = static_cast<uint8_t>(
      ReadUnsigned(fields.Require("socket"), fields.PathOf("socket"), 0, kMaxSocket));
  region.index = static_cast<uint8_t>(
      ReadUnsigned(fields.Require("index"), fields.PathOf("index"), 0, kMaxRegionIndex));
  region.base = ReadAddress(fields.Require("base"), fields.PathOf("base"));
  region.size = ReadAddress(fields.Require("size"), fields.PathOf("size"));
  return region;
}

}  // namespace

// Both arrays are optional; an empty memory_map table gives a map to which nothing was added.
MemoryMapConfig ReadMemoryMap(const toml::node &node) {
  TableFields fields(node, "memory_map", {"channel", "region"});
  MemoryMapConfig map;
  if (const toml::node *value = fields.Find("channel")) {
    const toml::array &array = ReadArray(*value, "memory_map.channel", kMaxEntries, "channels");
    for (size_t i = 0; i < array.size(); ++i) {
      std::string path = IndexPath("memory_map.channel", i);
      MemoryChannelConfig channel = ReadChannel(array[i], path);
      // Socket and channel together form the key: channel 1 may appear under socket 0 and again
      // under socket 1, but not twice under socket 0.
      if (std::any_of(map.channels.begin(), map.channels.end(), [&](const MemoryChannelConfig &other) {
            return other.socket == channel.socket && other.channel == channel.channel;
          }))
        Refuse(array[i], path, "socket " + std::to_string(channel.socket) + " channel " +
                                   std::to_string(channel.channel) + " given twice");
      // The move comes last because the check and its message still read the channel.
      map.channels.push_back(std::move(channel));
    }
  }
  if (const toml::node *value = fields.Find("region")) {
    const toml::array &array = ReadArray(*value, "memory_map.region", kMaxEntries, "regions");
    for (size_t i = 0; i < array.size(); ++i) {
      std::string path = IndexPath("memory_map.region", i);
      MemoryRegionConfig region = ReadRegion(array[i], path);
      // Regions have a key of their own, socket and index, so socket 0 region 3 does not clash
      // with socket 0 channel 3.
      if (std::any_of(map.regions.begin(), map.regions.end(), [&](const MemoryRegionConfig &other) {
            return other.socket == region.socket && other.index == region.index;
          }))
        Refuse(array[i], path, "socket " + std::to_string(region.socket) + " region " +
                                   std::to_string(region.index) + " given twice");
      map.regions.push_back(region);
    }
  }
  return map;
}

}  // namespace boardsim::board_file
