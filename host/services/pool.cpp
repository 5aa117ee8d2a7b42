/*
 * Each allocation takes a range from guest memory, fills it, fences the block with red zones and
 * records it. A free marks the block, refills it and queues it; the range goes back to its
 * allocator once the quarantine outgrows its budget. held_ knows a range until Release, while
 * lastAt_ and blocks_ keep the record afterwards, so a late second free is still recognised. The
 * maps and the queue point into blocks_, which grows only at its back, so those pointers stay
 * valid.
 */
#include "pool.h"

#include <algorithm>
#include <cstring>

#include "../core/guest_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define BOARDSIM_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOARDSIM_POOL_POISON 1
#endif
#endif
#ifdef BOARDSIM_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace boardsim {
namespace {

// Under AddressSanitizer the same red zones and quarantine hold for the host images: their
// accesses are checked by the sanitizer as a shipped image's are by the CPU emulator.
void Poison(uint64_t begin, uint64_t end) {
#ifdef BOARDSIM_POOL_POISON
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<void *>(begin), end - begin);
#else
  (void)begin, (void)end;
#endif
}

void Unpoison(uint64_t begin, uint64_t end) {
#ifdef BOARDSIM_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void *>(begin), end - begin);
#else
  (void)begin, (void)end;
#endif
}

constexpr uint8_t kRedZoneFill = 0xFA;
constexpr uint64_t kRangeAlignment = 16;

}  // namespace

RangeAllocator &Pool::Ranges() const {
  return granule_ == Granule::kPages ? GuestMemory::Get().pages() : GuestMemory::Get().pool();
}

Pool::~Pool() {
  for (auto &[begin, block] : held_) {
    Unpoison(block->rangeBegin, block->rangeEnd);
    Ranges().Free(block->rangeBegin, block->rangeEnd - block->rangeBegin);
  }
}

void *Pool::Allocate(size_t size, int16_t owner, EFI_MEMORY_TYPE type, const void *from) {
  // Refusing more than 1 GiB first keeps the rounding below from wrapping around.
  if (size > kMaxBlock) return nullptr;
  uint64_t left, length, alignment;
  if (granule_ == Granule::kPages) {
    // Whole pages between pages of red zone.
    left = kPage;
    // A size of 1 gives 3 pages, 12288 bytes; a size of 0 leaves just the two red pages.
    length = kPage + ((size + kPage - 1) & ~(kPage - 1)) + kPage;
    alignment = kPage;
  } else {
    // The block starts kPoolAlignment past a 16-byte boundary, after at least a red zone.
    left = (kRedZone + kPoolAlignment + kRangeAlignment - 1) / kRangeAlignment * kRangeAlignment + kPoolAlignment;
    // With these constants left is 32 + 8 = 40. A size of 20 then gives 40 + 20 + 16 + 15 = 91,
    // rounded down to 80, so 20 bytes of red zone follow the block.
    length = (left + size + kRedZone + kRangeAlignment - 1) & ~(kRangeAlignment - 1);
    alignment = kRangeAlignment;
  }
  uint64_t begin = Ranges().Allocate(length, alignment);
  if (begin == 0) return nullptr;
  PoolBlock &block = blocks_.emplace_back();
  block.id = blocks_.size();
  block.size = size;
  block.type = type;
  block.owner = owner;
  block.allocatedFrom = from;
  block.rangeBegin = begin;
  block.rangeEnd = begin + length;
  block.bytes = reinterpret_cast<uint8_t *>(begin + left);
  // The fills write to the red zones too, so poisoning has to wait until they are done.
  Unpoison(block.rangeBegin, block.rangeEnd);
  std::memset(reinterpret_cast<void *>(begin), kRedZoneFill, length);
  // Firmware must not rely on fresh pool being zero; it holds a visible pattern.
  std::memset(block.bytes, kFreshFill, size);
  Poison(block.rangeBegin, reinterpret_cast<uint64_t>(block.bytes));
  Poison(reinterpret_cast<uint64_t>(block.bytes) + size, block.rangeEnd);
  held_[begin] = &block;
  lastAt_[reinterpret_cast<uint64_t>(block.bytes)] = &block;
  return block.bytes;
}

Pool::FreeResult Pool::Free(void *buffer, int16_t by, const void *from) {
  // Only exact start addresses match; a pointer into the middle of a block is Unknown.
  auto it = lastAt_.find(reinterpret_cast<uint64_t>(buffer));
  if (it == lastAt_.end()) return FreeResult::Unknown;
  PoolBlock &block = *it->second;
  block.frees++;
  if (!block.live) {
    doubleFrees_++;
    return FreeResult::AlreadyFreed;
  }
  block.live = false;
  block.freedBy = by;
  block.freedFrom = from;
  // Must look before the fill below overwrites the contents. An empty block counts as wiped.
  block.wipedAtFree = std::all_of(block.bytes, block.bytes + block.size, [](uint8_t b) { return b == 0; });
  std::memset(block.bytes, kFreedFill, block.size);
  Poison(block.rangeBegin, block.rangeEnd);
  quarantine_.push_back(&block);
  quarantined_ += block.rangeEnd - block.rangeBegin;
  // Oldest first. A range larger than the whole budget pushes out everything, itself included.
  while (quarantined_ > kQuarantineBytes && !quarantine_.empty()) {
    PoolBlock *oldest = quarantine_.front();
    quarantine_.pop_front();
    quarantined_ -= oldest->rangeEnd - oldest->rangeBegin;
    Release(*oldest);
  }
  return FreeResult::Freed;
}

void Pool::Release(PoolBlock &block) {
  Unpoison(block.rangeBegin, block.rangeEnd);
  held_.erase(block.rangeBegin);
  Ranges().Free(block.rangeBegin, block.rangeEnd - block.rangeBegin);
}

const PoolBlock *Pool::Find(const void *buffer) const {
  auto it = lastAt_.find(reinterpret_cast<uint64_t>(buffer));
  return it == lastAt_.end() ? nullptr : it->second;
}

PoolBlock *Pool::HoldingBlock(uint64_t address) const {
  // Ranges do not overlap, so only the last one beginning at or below the address can hold it.
  auto it = held_.upper_bound(address);
  if (it == held_.begin()) return nullptr;
  --it;
  return address < it->second->rangeEnd ? it->second : nullptr;
}

const PoolBlock *Pool::Holding(const void *address) const {
  return HoldingBlock(reinterpret_cast<uint64_t>(address));
}

Pool::AccessCheck Pool::Check(uint64_t address, uint64_t size) const {
  PoolBlock *block = HoldingBlock(address);
  if (block == nullptr) {
    // Past the end of a block's range or in pool nobody holds: name the nearest block below.
    auto it = held_.upper_bound(address);
    return {AccessFault::kUnallocated, it == held_.begin() ? nullptr : std::prev(it)->second};
  }
  // Tested before the bounds, so the red zones of a freed block report a use after free too.
  if (!block->live) return {AccessFault::kUseAfterFree, block};
  auto begin = reinterpret_cast<uint64_t>(block->bytes);
  // Subtracting, instead of adding address and size, avoids wraparound. In a block of 20, 8 bytes
  // at offset 16 fail because 8 > 20 - 16.
  if (address < begin || address - begin > block->size || size > block->size - (address - begin)) {
    return {AccessFault::kOverflow, block};
  }
  return {};
}

std::vector<const PoolBlock *> Pool::Blocks() const {
  std::vector<const PoolBlock *> all;
  all.reserve(blocks_.size());
  for (const PoolBlock &block : blocks_) all.push_back(&block);
  return all;
}

}  // namespace boardsim
