#include "range_set.h"

#include <algorithm>
#include <iterator>

namespace boardsim::coverage {

void RangeSet::Add(uint64_t begin, uint64_t end) {
  if (begin >= end) return;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin() && std::prev(it)->second >= begin) it = std::prev(it);
  // Every range from IT on that begins no later than END joins the new one.
  while (it != ranges_.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  ranges_.emplace_hint(it, begin, end);
}

bool RangeSet::Overlaps(uint64_t begin, uint64_t end) const {
  if (begin >= end) return false;
  auto it = ranges_.lower_bound(end);  // the first range that begins at END or later
  if (it == ranges_.begin()) return false;
  return std::prev(it)->second > begin;
}

}  // namespace boardsim::coverage
