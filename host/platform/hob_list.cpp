/*
 * Lays out a hand-off header, an optional memory map HOB and an end marker in a temporary byte
 * vector, then passes the finished bytes to guest storage. Offsets, not pointers, carry positions
 * from one step to the next, because the final address exists only once the storage is filled. The
 * end address in the header is therefore patched last.
 */
#include "hob_list.h"

#include <cstring>
#include <memory>

#include <platform/memory_map_hob.h>
#include <uefi/hob.h>

namespace boardsim {
namespace {

class Writer {
 public:
  explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
  size_t Append(const void *bytes, size_t size) {
    size_t at = out_.size();
    out_.insert(out_.end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return at;
  }

 private:
  std::vector<uint8_t> &out_;
};

// Writes only what the config lists; entries it does not list read as absent because the caller
// zeroed the block first.
void FillMemoryMap(const MemoryMapConfig &config, MEMORY_MAP_HOB_DATA &data) {
  for (const auto &channel : config.channels) {
    MEMORY_CHANNEL_INFO &info = data.Channel[channel.socket][channel.channel];
    info.Present = 1;
    for (const auto &dimm : channel.dimms) {
      info.Dimm[dimm.slot].Present = 1;
      info.Dimm[dimm.slot].DataWidth = dimm.width;
    }
  }
  for (const auto &region : config.regions) {
    // The HOB holds region tables for sockets 0 and 1 only.
    if (region.socket > 1) continue;
    data.Region[region.socket][region.index].Base = region.base;
    data.Region[region.socket][region.index].Size = region.size;
  }
}

}  // namespace

HobList::HobList(const std::optional<MemoryMapConfig> &memoryMap) {
  std::vector<uint8_t> bytes;
  Writer writer(bytes);

  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(handoff), 0};
  handoff.Version = 9;
  writer.Append(&handoff, sizeof(handoff));

  if (memoryMap) {
    EFI_HOB_GUID_TYPE header{};
    // The length covers the header and its data, since a reader adds it to the HOB's address to
    // reach the next one.
    header.Header = {EFI_HOB_TYPE_GUID_EXTENSION, uint16_t(sizeof(header) + sizeof(MEMORY_MAP_HOB_DATA)), 0};
    header.Name = OEM_MEMORY_MAP_HOB_GUID;
    writer.Append(&header, sizeof(header));
    auto data = std::make_unique<MEMORY_MAP_HOB_DATA>();
    std::memset(data.get(), 0, sizeof(*data));
    FillMemoryMap(*memoryMap, *data);
    memory_map_ = writer.Append(data.get(), sizeof(*data));
  }

  EFI_HOB_GENERIC_HEADER end = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  size_t endAt = writer.Append(&end, sizeof(end));

  size_ = bytes.size();
  storage_.Assign(bytes);
  // The hand-off header tells where the list ends, as a physical address.
  auto *installed = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(storage_.data());
  // The address is that of the end HOB itself, not the byte after it. The local vector hides the
  // member function, hence the explicit this.
  installed->EfiEndOfHobList = reinterpret_cast<uintptr_t>(this->bytes() + endAt);
}

}  // namespace boardsim
