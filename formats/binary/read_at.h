// The one checked read of a structure from bytes, and its write: every reader of a binary
// format here copies structures with memcpy (never by casting a pointer into a buffer), so they
// carry no alignment assumption, and a read past the end is refused rather than made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace binary {

// A T copied from BYTES at AT, or nothing when BYTES holds fewer than sizeof(T) bytes there.
template <class T>
std::optional<T> ReadAt(std::span<const uint8_t> bytes, size_t at) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Copies VALUE into BYTES at AT (which must hold it).
template <class T>
void WriteAt(std::span<uint8_t> bytes, size_t at, const T &value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes.subspan(at, sizeof(T)).data(), &value, sizeof(T));
}

// Whether [OFFSET, OFFSET + SIZE) lies inside LIMIT bytes, without overflowing.
inline bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

}  // namespace binary
