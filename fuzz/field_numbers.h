// The numbers behind the input format's ranged fields (board_records.h): how many values a
// field takes, in how many bytes its number lies, and the value of a number and back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace boardsim::fuzz {

// A field's value as a plain integer, and back: enumerations by their underlying number.
template <class T>
int64_t AsInteger(T value) {
  if constexpr (std::is_enum_v<T>) {
    return int64_t(std::underlying_type_t<T>(value));
  } else {
    return int64_t(value);
  }
}
template <class T>
T FromInteger(int64_t value) {
  if constexpr (std::is_enum_v<T>) {
    return T(std::underlying_type_t<T>(value));
  } else {
    return T(value);
  }
}

// The fewest bytes (1, 2, 4 or 8) that hold `largest`.
inline size_t BytesFor(uint64_t largest) {
  return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFF ? 4 : 8;
}

// Range(lo, hi, step): the value lo + step * (n mod count), n in the fewest bytes that hold count - 1.
struct RangeShape {
  int64_t lo;
  int64_t hi;
  uint64_t step = 1;

  uint64_t count() const { return uint64_t(hi - lo) / step + 1; }
  size_t bytes() const { return BytesFor(count() - 1); }
  int64_t Value(uint64_t n) const { return lo + int64_t(step * (n % count())); }
  // The number of `value`, brought into the range first.
  uint64_t Number(int64_t value) const { return uint64_t(std::clamp(value, lo, hi) - lo) / step; }
};

// MaybeRange(lo, hi): a value as Range gives it when the top bit of n is set, else none; n in the
// fewest bytes whose top bit lies above count - 1.
struct MaybeRangeShape {
  RangeShape range;

  size_t bytes() const { return BytesFor(2 * range.count() - 1); }
  uint64_t top() const { return uint64_t(1) << (8 * bytes() - 1); }
  std::optional<int64_t> Value(uint64_t n) const {
    if ((n & top()) == 0) return std::nullopt;
    return range.Value(n);
  }
  // The top bit, plus what takes top() mod count to the value's place.
  uint64_t Number(std::optional<int64_t> value) const {
    if (!value) return 0;
    uint64_t count = range.count();
    return top() + (range.Number(*value) + count - top() % count) % count;
  }
};

}  // namespace boardsim::fuzz
