// Boot-services pool (and pages) with accounting: who allocated each block and from where, what
// is still live, what was freed twice, and whether a block held only zeros when it was freed (so
// a wiped buffer can be told from one freed with its secrets in it).
//
// Blocks live in guest memory's pool area, each between red zones. A freed block is filled with
// a pattern and held back from reuse for a while (a quarantine), so a use after free finds
// neither the old contents nor somebody else's block; a second free of it is recognised. Check
// says whether a driver's access lands inside a live block: the CPU emulator asks it for every
// load and store a shipped image makes to pool, when pool checks are on.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include <uefi/system_table.h>

#include "../core/range_allocator.h"

namespace boardsim {

struct PoolBlock {
  uint64_t id = 0;           // allocation number, from 1
  size_t size = 0;
  EFI_MEMORY_TYPE type = EfiBootServicesData;
  int16_t owner = -1;        // image index, -1 for the platform
  int16_t freedBy = -1;      // image that freed it first, -1 for the platform
  const void *allocatedFrom = nullptr;  // where the allocation was asked for (a return address)
  const void *freedFrom = nullptr;      // where the first free was asked for
  bool live = true;
  int frees = 0;
  bool wipedAtFree = false;  // it held only zeros when it was (first) freed
  uint8_t *bytes = nullptr;  // the block, in guest memory
  uint64_t rangeBegin = 0, rangeEnd = 0;  // the block with its red zones

  bool WipedAtFree() const { return wipedAtFree; }
};

class Pool {
 public:
  // Pool proper: blocks of any size, 8-byte aligned, in guest memory's pool area; or pages:
  // whole pages, page-aligned, in its pages area, with a page of red zone on either side.
  enum class Granule { kBytes, kPages };

  static constexpr size_t kMaxBlock = size_t(1) << 30;
  static constexpr size_t kPage = 4096;
  // The DXE core's pool blocks are 8-byte aligned. Every block here is exactly that and never
  // 16-byte aligned, so firmware that counts on more than 8 shows it.
  static constexpr size_t kPoolAlignment = 8;
  // Red zones: at least this much unusable pool on either side of every block.
  static constexpr size_t kRedZone = 16;
  // Freed blocks held back from reuse, in bytes.
  static constexpr size_t kQuarantineBytes = 16u << 20;
  // What fresh pool and freed pool hold.
  static constexpr uint8_t kFreshFill = 0xA5, kFreedFill = 0xAF;

  explicit Pool(Granule granule = Granule::kBytes) : granule_(granule) {}
  ~Pool();
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // Returns nullptr when the size cannot be had.
  void *Allocate(size_t size, int16_t owner, EFI_MEMORY_TYPE type = EfiBootServicesData,
                 const void *from = nullptr);
  enum class FreeResult { Freed, AlreadyFreed, Unknown };
  FreeResult Free(void *buffer, int16_t by = -1, const void *from = nullptr);

  // The block that starts at BUFFER, live or freed (the latest, when its memory was reused).
  const PoolBlock *Find(const void *buffer) const;
  // The block whose bytes or red zones hold ADDRESS while its memory is still its own (live,
  // or freed and held back).
  const PoolBlock *Holding(const void *address) const;

  // What a driver's access of SIZE bytes at ADDRESS in the pool area touches.
  enum class AccessFault { kNone, kOverflow, kUseAfterFree, kUnallocated };
  struct AccessCheck {
    AccessFault fault = AccessFault::kNone;
    const PoolBlock *block = nullptr;  // the block it is in or next to
  };
  AccessCheck Check(uint64_t address, uint64_t size) const;

  // Every block ever allocated, in allocation order.
  std::vector<const PoolBlock *> Blocks() const;
  uint64_t allocations() const { return blocks_.size(); }
  uint64_t doubleFrees() const { return doubleFrees_; }

 private:
  PoolBlock *HoldingBlock(uint64_t address) const;
  RangeAllocator &Ranges() const;
  void Release(PoolBlock &block);

  Granule granule_;
  std::deque<PoolBlock> blocks_;                    // every block, in allocation order
  std::map<uint64_t, PoolBlock *> held_;            // by range begin: memory a block still holds
  std::unordered_map<uint64_t, PoolBlock *> lastAt_;  // the latest block at each start address
  std::deque<PoolBlock *> quarantine_;
  size_t quarantined_ = 0;
  uint64_t doubleFrees_ = 0;
};

}  // namespace boardsim
