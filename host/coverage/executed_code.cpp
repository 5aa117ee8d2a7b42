#include "executed_code.h"

#include <algorithm>
#include <iterator>

namespace boardsim::coverage {

void ExecutedCode::Keep(uint64_t address, uint32_t size) {
  if (size == 0) return;
  Seen &seen = seen_[(address ^ (address >> 12)) % kSeen];
  if (seen.address == address && seen.size >= size) return;
  uint32_t &longest = blocks_[address];
  longest = std::max(longest, size);
  seen = {address, longest};
}

void ExecutedCode::Ran(uint64_t address, uint32_t size) {
  Keep(lastAddress_, lastSize_);
  lastAddress_ = address;
  lastSize_ = std::max<uint32_t>(size, 1);
}

void ExecutedCode::StoppedAt(uint64_t pc) {
  // The instruction the run stopped at counts as run: it was tried (a fault) or is where the
  // guest was held (a halt, a hang). What follows it in the block did not run.
  if (pc >= lastAddress_ && pc - lastAddress_ < lastSize_) lastSize_ = uint32_t(pc - lastAddress_ + 1);
}

void ExecutedCode::Placed(const std::string &name, const std::string &path, uint64_t begin, uint64_t end) {
  auto same = placements_.find(begin);
  if (same == placements_.end() || same->second.end != end || same->second.path != path) {
    // What ran at the addresses the image takes now belongs to what lay there before.
    Settle();
    auto it = placements_.lower_bound(begin);
    if (it != placements_.begin() && std::prev(it)->second.end > begin) it = std::prev(it);
    while (it != placements_.end() && it->first < end) it = placements_.erase(it);
    placements_.emplace(begin, Placement{end, path});
  }
  Expect(name, path);
}

void ExecutedCode::Expect(const std::string &name, const std::string &path) {
  ImageRun &image = images_[path];
  image.name = name;
  image.path = path;
}

const std::map<std::string, ImageRun> &ExecutedCode::Images() {
  Settle();
  return images_;
}

void ExecutedCode::Settle() {
  Keep(lastAddress_, lastSize_);
  lastSize_ = 0;
  for (const auto &[address, size] : blocks_) {
    auto it = placements_.upper_bound(address);
    if (it == placements_.begin()) continue;
    it = std::prev(it);
    const auto &[begin, placement] = *it;
    if (address >= placement.end) continue;
    uint64_t end = std::min<uint64_t>(address + size, placement.end);
    images_[placement.path].offsets.Add(address - begin, end - begin);
  }
  blocks_.clear();
  seen_.assign(kSeen, Seen{});
}

}  // namespace boardsim::coverage
