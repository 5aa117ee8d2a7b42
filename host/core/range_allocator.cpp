/*
 * Keeps the free ranges in a map ordered by begin address. Allocate cuts a request out of one
 * range and puts the leftovers back; Free joins a returned range to the neighbours it touches, so
 * adjacent ranges merge again.
 */
#include "range_allocator.h"

#include <algorithm>
#include <iterator>

namespace boardsim {

void RangeAllocator::Reset(uint64_t begin, uint64_t end) {
  free_.clear();
  if (end > begin) free_[begin] = end;
  begin_ = begin;
  highWater_ = begin;
}

uint64_t RangeAllocator::Allocate(uint64_t size, uint64_t alignment) {
  if (size == 0) size = 1;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    uint64_t begin = it->first, end = it->second;
    // Rounds up to the alignment: 0x1004 with alignment 0x1000 gives 0x2000.
    uint64_t at = (begin + alignment - 1) & ~(alignment - 1);
    // The first test catches a rounding that wrapped past zero.
    if (at < begin || at > end || end - at < size) continue;
    free_.erase(it);
    if (at > begin) free_[begin] = at;
    if (at + size < end) free_[at + size] = end;
    highWater_ = std::max(highWater_, at + size);
    return at;
  }
  return 0;
}

void RangeAllocator::Free(uint64_t address, uint64_t size) {
  if (size == 0) size = 1;
  uint64_t begin = address, end = address + size;
  auto next = free_.lower_bound(begin);
  if (next != free_.end() && next->first == end) {
    end = next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->second == begin) {
      begin = previous->first;
      free_.erase(previous);
    }
  }
  free_[begin] = end;
}

}  // namespace boardsim
