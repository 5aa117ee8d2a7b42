// Little-endian reads from a byte range that never step outside it: a read past the end fails
// instead of touching memory the package does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace boardsim::hii {

// A failed read returns false and leaves value as it was, so test the result before using it. The
// span is borrowed: its bytes must outlive the reader.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  // Subtracts rather than adding at and count, a sum that could wrap. With 10 bytes, at 8 and
  // count 4 fail because 4 > 2.
  bool Has(size_t at, size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }

  bool U8(size_t at, uint8_t &value) const {
    if (!Has(at, 1)) return false;
    value = bytes_[at];
    return true;
  }
  bool U16(size_t at, uint16_t &value) const {
    if (!Has(at, 2)) return false;
    value = uint16_t(bytes_[at] | (bytes_[at + 1] << 8));
    return true;
  }
  bool U32(size_t at, uint32_t &value) const {
    if (!Has(at, 4)) return false;
    // Each byte is widened before its shift, as 0x80 or more shifted by 24 would not fit an int.
    value = uint32_t(bytes_[at]) | (uint32_t(bytes_[at + 1]) << 8) | (uint32_t(bytes_[at + 2]) << 16) |
            (uint32_t(bytes_[at + 3]) << 24);
    return true;
  }
  bool U64(size_t at, uint64_t &value) const {
    uint32_t low, high;
    // at + 4 cannot wrap, since the first read proved that four bytes lie there.
    if (!U32(at, low) || !U32(at + 4, high)) return false;
    value = uint64_t(low) | (uint64_t(high) << 32);
    return true;
  }
  // Makes no check itself: the range must already have passed Has.
  std::span<const uint8_t> Sub(size_t at, size_t count) const { return bytes_.subspan(at, count); }

 private:
  std::span<const uint8_t> bytes_;
};

// Appends little-endian values, for re-encoding packages.
inline void PutU8(std::vector<uint8_t> &out, uint8_t value) { out.push_back(value); }
inline void PutU16(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
inline void PutU32(std::vector<uint8_t> &out, uint32_t value) {
  PutU16(out, uint16_t(value));
  PutU16(out, uint16_t(value >> 16));
}
// Overwrites four bytes already in out; it does not grow the vector.
inline void SetU32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace boardsim::hii
