// The PI HOB list the platform hands to DXE: the hand-off header, the memory information HOB
// built from the board's [memory_map] (when it has one), and the end of the list.
#pragma once

#include <cstdint>
#include <vector>

#include "../core/guest_object.h"

#include "../board/board_config.h"

namespace boardsim {

class HobList {
 public:
  explicit HobList(const std::optional<MemoryMapConfig> &memoryMap);

  void *data() { return storage_.data(); }
  size_t size() const { return size_; }
  // The memory information HOB's data, or nullptr; tests damage it through this.
  uint8_t *memoryMapData() { return memory_map_ == SIZE_MAX ? nullptr : bytes() + memory_map_; }
  uint8_t *bytes() { return storage_.data(); }

 private:
  GuestBytes storage_;  // in guest memory, 16-byte aligned (HOBs need 8)
  size_t size_ = 0;
  size_t memory_map_ = SIZE_MAX;
};

}  // namespace boardsim
