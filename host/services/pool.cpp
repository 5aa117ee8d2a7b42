#include "pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace boardsim {

// Freed memory is filled with this pattern, so that a use after free reads garbage that
// shows, rather than the old contents.
constexpr uint8_t kFreedFill = 0xAF;

void *Pool::Allocate(size_t size, int16_t owner, EFI_MEMORY_TYPE type) {
  if (size > kMaxBlock) return nullptr;
  // Zero-sized requests still get a distinct block, as firmware pools do. new[] gives 16-byte
  // alignment; the block starts 8 bytes in, so it is 8-byte aligned and no more.
  size_t bytes = size == 0 ? 1 : size;
  std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[bytes + 2 * kPoolAlignment]);
  if (!storage) return nullptr;
  uint8_t *address = storage.get() + kPoolAlignment;
  if (reinterpret_cast<uintptr_t>(address) % (2 * kPoolAlignment) == 0) address += kPoolAlignment;
  // Firmware must not rely on fresh pool being zero; fill it with a visible pattern.
  std::memset(address, 0xA5, bytes);
  PoolBlock &block = blocks_[address];
  block.id = next_id_++;
  block.size = size;
  block.type = type;
  block.owner = owner;
  block.storage = std::move(storage);
  block.bytes = address;
  return address;
}

Pool::FreeResult Pool::Free(void *buffer, int16_t by) {
  auto it = blocks_.find(buffer);
  if (it == blocks_.end()) return FreeResult::Unknown;
  PoolBlock &block = it->second;
  block.frees++;
  if (!block.live) {
    double_frees_++;
    return FreeResult::AlreadyFreed;
  }
  block.live = false;
  block.freedBy = by;
  block.wipedAtFree = std::all_of(block.bytes, block.bytes + block.size, [](uint8_t b) { return b == 0; });
  std::memset(block.bytes, kFreedFill, block.size);
  return FreeResult::Freed;
}

const PoolBlock *Pool::Find(const void *buffer) const {
  auto it = blocks_.find(buffer);
  return it == blocks_.end() ? nullptr : &it->second;
}

const PoolBlock *Pool::Holding(const void *address) const {
  auto it = blocks_.upper_bound(address);
  if (it == blocks_.begin()) return nullptr;
  --it;
  auto begin = static_cast<const uint8_t *>(it->first);
  auto at = static_cast<const uint8_t *>(address);
  return at < begin + std::max<size_t>(it->second.size, 1) ? &it->second : nullptr;
}

std::vector<const PoolBlock *> Pool::Blocks() const {
  std::vector<const PoolBlock *> all;
  for (const auto &[address, block] : blocks_) all.push_back(&block);
  std::sort(all.begin(), all.end(), [](auto *a, auto *b) { return a->id < b->id; });
  return all;
}

}  // namespace boardsim
