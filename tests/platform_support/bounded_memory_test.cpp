// MemCpyS, MemMoveS and MemZeroS: what they refuse, and what a refusal leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <platform_support/bounded_memory.h>

#include "bounded_memory/areas_overlap.h"

extern "C" {
UINTN __stack_chk_guard = 0x1234567;  // the firmware libraries are built with a global guard
}

namespace {

using Buffer = std::array<uint8_t, 8>;
// 9 does not occur in kSource and is not zero, so a byte that was copied or wiped can be told from
// an untouched one.
constexpr Buffer kFilled = {9, 9, 9, 9, 9, 9, 9, 9};
constexpr Buffer kZeroed = {};
constexpr uint8_t kSource[8] = {1, 2, 3, 4, 5, 6, 7, 8};

enum class Op { Copy, Move };

struct CopyCase {
  const char *what;
  Op op;
  UINTN destMax;
  bool nullDest, nullSrc;
  UINTN count;
  RETURN_STATUS status;
  // The whole buffer is compared, including the bytes beyond destMax, which must keep their 9s.
  Buffer after;
};

TEST(BoundedMemory, CopyAndMoveRefusals) {
  // An unusable capacity leaves the destination alone, while a missing source or too large a count
  // wipes it up to its capacity: capacity 4 with count 5 leaves four zeros and then four 9s.
  const CopyCase cases[] = {
      {"capacity 0", Op::Copy, 0, false, false, 1, RETURN_BAD_BUFFER_SIZE, kFilled},
      {"capacity above the limit", Op::Move, 0x80000000u, false, false, 1, RETURN_BAD_BUFFER_SIZE, kFilled},
      {"no source", Op::Copy, 8, false, true, 1, RETURN_INVALID_PARAMETER, kZeroed},
      {"no destination", Op::Move, 8, true, false, 1, RETURN_INVALID_PARAMETER, kFilled},
      {"one byte too many", Op::Copy, 4, false, false, 5, RETURN_BUFFER_TOO_SMALL, {0, 0, 0, 0, 9, 9, 9, 9}},
      {"exactly the capacity", Op::Move, 4, false, false, 4, RETURN_SUCCESS, {1, 2, 3, 4, 9, 9, 9, 9}},
      {"nothing to copy", Op::Copy, 8, false, false, 0, RETURN_SUCCESS, kFilled},
  };
  for (const auto &c : cases) {
    Buffer dest = kFilled;
    // The buffer is compared even when null is passed in its place, so that case expects it still
    // filled.
    void *d = c.nullDest ? nullptr : dest.data();
    const void *s = c.nullSrc ? nullptr : kSource;
    RETURN_STATUS status = c.op == Op::Copy ? MemCpyS(d, c.destMax, s, c.count) : MemMoveS(d, c.destMax, s, c.count);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(dest, c.after) << c.what;
  }
}

// One below the 0x80000000 refused above. The buffer really has 8 bytes, so the count stays at 2
// to keep the accepted calls inside it.
TEST(BoundedMemory, LargestCapacityIsAccepted) {
  Buffer dest = kFilled;
  EXPECT_EQ(MemCpyS(dest.data(), 0x7FFFFFFF, kSource, 2), RETURN_SUCCESS);
  EXPECT_EQ(dest[1], 2);
  EXPECT_EQ(MemZeroS(dest.data(), 0x7FFFFFFF, 2), RETURN_SUCCESS);
  EXPECT_EQ(dest[1], 0);
}

// Overlap is refused by the copy (and the destination wiped) but handled by the move.
TEST(BoundedMemory, OverlapAndAdjacency) {
  uint8_t area[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source bytes 1 to 2 and destination bytes 0 to 1 share byte 1. The wipe covers the capacity of
  // 4, not just the 2 bytes asked for.
  EXPECT_EQ(MemCpyS(area, 4, area + 1, 2), RETURN_ACCESS_DENIED);
  // The escapes are octal, so \10 is 8. The length is passed because the expected bytes contain
  // zeros.
  EXPECT_EQ(std::memcmp(area, "\0\0\0\0\5\6\7\10", 8), 0);

  uint8_t moved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MemMoveS(moved, 4, moved + 1, 2), RETURN_SUCCESS);
  EXPECT_EQ(std::memcmp(moved, "\2\3\3\4\5\6\7\10", 8), 0);
  // Here the destination lies above the source, so a plain copy from the first byte up would
  // overwrite source bytes before reading them and spread the leading 2 over the rest.
  EXPECT_EQ(MemMoveS(moved + 1, 7, moved, 7), RETURN_SUCCESS);
  EXPECT_EQ(std::memcmp(moved, "\2\2\3\3\4\5\6\7", 8), 0);

  uint8_t adjacent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(MemCpyS(adjacent, 4, adjacent + 4, 4), RETURN_SUCCESS);  // source begins where the copy ends
  EXPECT_EQ(std::memcmp(adjacent, "\5\6\7\10\5\6\7\10", 8), 0);
  EXPECT_EQ(MemCpyS(adjacent, 8, adjacent, 8), RETURN_SUCCESS);  // onto itself: nothing to do
}

// The overlap rule by address alone, also for areas that reach the top of the address space,
// where an end computed as start + count wraps round to a small address.
TEST(BoundedMemory, OverlapNearTheTopOfTheAddressSpace) {
  // These are bare numbers that are never dereferenced. What decides is the distance between the
  // two starts: 0x10 is less than the count of 0x20, so the areas share bytes, while a distance of
  // 0x20 only makes them touch. In the last row 0x1FFF - 0x1000 = 0xFFF, one less than the count,
  // so one byte is shared.
  const UINTN top = ~UINTN(0);
  const struct {
    const char *what;
    UINTN dest, src, count;
    BOOLEAN overlap;
  } cases[] = {
      {"source ends past the top, destination inside it", top - 0xF, top - 0x1F, 0x20, TRUE},
      {"destination ends past the top, source inside it", top - 0x1F, top - 0xF, 0x20, TRUE},
      {"destination one byte above the source's last", top - 0xF, top - 0x2F, 0x20, FALSE},
      {"adjacent below the top", top - 0x1F, top - 0x3F, 0x20, FALSE},
      {"last byte of the address space shared", top, top - 1, 2, TRUE},
      {"low areas apart", 0x1000, 0x2000, 0x1000, FALSE},
      {"low areas sharing one byte", 0x1FFF, 0x1000, 0x1000, TRUE},
  };
  for (const auto &c : cases) EXPECT_EQ(BoundedAreasOverlap(c.dest, c.src, c.count), c.overlap) << c.what;
}

TEST(BoundedMemory, ZeroRefusals) {
  Buffer dest = kFilled;
  EXPECT_EQ(MemZeroS(nullptr, 8, 1), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(MemZeroS(dest.data(), 0, 1), RETURN_BAD_BUFFER_SIZE);
  // Checked before the next call, whose refusal does change the buffer.
  EXPECT_EQ(dest, kFilled);
  // As with the copy, too large a count clears the whole capacity and nothing beyond it.
  EXPECT_EQ(MemZeroS(dest.data(), 4, 5), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(dest, (Buffer{0, 0, 0, 0, 9, 9, 9, 9}));
  dest = kFilled;
  EXPECT_EQ(MemZeroS(dest.data(), 8, 3), RETURN_SUCCESS);
  EXPECT_EQ(dest, (Buffer{0, 0, 0, 9, 9, 9, 9, 9}));
}

}  // namespace
