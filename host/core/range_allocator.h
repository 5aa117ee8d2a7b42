// Hands out address ranges of one span, first fit: the lowest free range that holds a request
// gets it. It keeps only which ranges are free; the bytes belong to whoever asked. The same
// requests in the same order give the same addresses, which keeps reports reproducible.
#pragma once

#include <cstdint>
#include <map>

namespace boardsim {

class RangeAllocator {
 public:
  // Every range of [begin, end) free again.
  void Reset(uint64_t begin, uint64_t end);
  // A range of SIZE bytes starting on a multiple of ALIGNMENT (a power of two); 0 when none is
  // free.
  uint64_t Allocate(uint64_t size, uint64_t alignment);
  // Gives back a range Allocate handed out.
  void Free(uint64_t address, uint64_t size);
  // The highest address ever handed out since the last reset (the span's begin when none).
  uint64_t highWater() const { return highWater_; }

 private:
  std::map<uint64_t, uint64_t> free_;  // begin -> end of each free range
  uint64_t begin_ = 0;
  uint64_t highWater_ = 0;
};

}  // namespace boardsim
