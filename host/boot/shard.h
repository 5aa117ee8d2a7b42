// One part of a run split over machines (a board fleet): part `index`, from 1, of `count`. Item i
// of the run's work (a board type of the matrix, a call of the sweep) is part i % count + 1's:
// each part gets a spread of the work, no two parts share an item, and together they are the
// whole run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boardsim {

struct Shard {
  static constexpr unsigned kMostParts = 4096;
  unsigned index = 1;
  unsigned count = 1;
  bool whole() const { return count == 1; }
  bool Holds(size_t item) const { return item % count == index - 1; }
  std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// "I/N": part I of N, 1 <= I <= N <= kMostParts. False with `error` otherwise.
bool ParseShard(std::string_view text, Shard &shard, std::string &error);

}  // namespace boardsim
