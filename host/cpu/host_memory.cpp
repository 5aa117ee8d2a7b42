/*
 * Answers whether an address is writable from a kept copy of the kernel's map, which is filled on
 * the first question and read again whenever it cannot say yes.
 */
#include "host_memory.h"

#include <cstdio>

namespace boardsim::cpu {

void HostMemory::Read() {
  ranges_.clear();
  FILE *maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  char line[512];
  while (std::fgets(line, sizeof(line), maps) != nullptr) {
    unsigned long long begin = 0, end = 0;
    char permissions[5] = {};
    if (std::sscanf(line, "%llx-%llx %4s", &begin, &end, permissions) != 3) continue;
    ranges_.push_back({begin, end, permissions[0] == 'r' && permissions[1] == 'w'});
  }
  std::fclose(maps);
}

// Halving relies on the kernel listing ranges in ascending order; `end` is exclusive.
const HostMemory::Range *HostMemory::Find(uint64_t address) const {
  size_t low = 0, high = ranges_.size();
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (ranges_[middle].end <= address) {
      low = middle + 1;
    } else if (ranges_[middle].begin > address) {
      high = middle;
    } else {
      return &ranges_[middle];
    }
  }
  return nullptr;
}

bool HostMemory::Writable(uint64_t address) {
  const Range *range = Find(address);
  // A range kept as unwritable is read again too, since its protection may have changed since.
  if (range == nullptr || !range->writable) {
    Read();
    range = Find(address);
  }
  return range != nullptr && range->writable;
}

}  // namespace boardsim::cpu
