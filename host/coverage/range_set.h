// A set of offsets kept as sorted, disjoint [begin, end) ranges: what of an image ran.
#pragma once

#include <cstdint>
#include <map>

namespace boardsim::coverage {

class RangeSet {
 public:
  // Adds [BEGIN, END); an empty range adds nothing. Ranges that overlap or touch become one.
  void Add(uint64_t begin, uint64_t end);
  // Whether some offset of [BEGIN, END) is in the set.
  bool Overlaps(uint64_t begin, uint64_t end) const;
  // The ranges, each begin to its end, in order.
  const std::map<uint64_t, uint64_t> &ranges() const { return ranges_; }

 private:
  std::map<uint64_t, uint64_t> ranges_;
};

}  // namespace boardsim::coverage
