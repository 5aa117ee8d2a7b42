// Boot-services pool with accounting: who allocated each block, what is still live, what was
// freed twice, and whether a block held only zeros when it was freed (so a wiped buffer can be
// told from one freed with its secrets in it). Freed blocks are kept, so addresses are never
// reused and a second free of the same address is always recognised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <uefi/system_table.h>

namespace boardsim {

struct PoolBlock {
  uint64_t id = 0;           // allocation number, from 1
  size_t size = 0;
  EFI_MEMORY_TYPE type = EfiBootServicesData;
  int16_t owner = -1;        // image index, -1 for the platform
  int16_t freedBy = -1;      // image that freed it first, -1 for the platform
  bool live = true;
  int frees = 0;
  bool wipedAtFree = false;            // it held only zeros when it was (first) freed
  std::unique_ptr<uint8_t[]> storage;  // the block lies kPoolAlignment bytes into it
  uint8_t *bytes = nullptr;

  bool WipedAtFree() const { return wipedAtFree; }
};

class Pool {
 public:
  static constexpr size_t kMaxBlock = size_t(1) << 30;
  // The DXE core's pool blocks are 8-byte aligned. Every block here is exactly that and never
  // 16-byte aligned, so firmware that counts on more than 8 shows it.
  static constexpr size_t kPoolAlignment = 8;

  // Returns nullptr when the size cannot be had.
  void *Allocate(size_t size, int16_t owner, EFI_MEMORY_TYPE type = EfiBootServicesData);
  enum class FreeResult { Freed, AlreadyFreed, Unknown };
  FreeResult Free(void *buffer, int16_t by = -1);

  const PoolBlock *Find(const void *buffer) const;
  // The block whose bytes hold `address` (its start or any byte inside), live or freed.
  const PoolBlock *Holding(const void *address) const;
  // Every block ever allocated, in allocation order.
  std::vector<const PoolBlock *> Blocks() const;
  uint64_t allocations() const { return next_id_ - 1; }
  uint64_t doubleFrees() const { return double_frees_; }

 private:
  std::map<const void *, PoolBlock> blocks_;
  uint64_t next_id_ = 1;
  uint64_t double_frees_ = 0;
};

}  // namespace boardsim
