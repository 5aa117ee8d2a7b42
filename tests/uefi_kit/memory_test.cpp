/*
 * Checks the kit's copy, fill, compare and GUID routines. The buffer tests start from a known
 * pattern, run the routine on one copy and build the expected bytes separately, with the host's
 * memmove or by hand. Comparing whole buffers, or the bytes next to a fill, also catches writes
 * outside the requested range. The tests share no state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <uefi_kit/base_memory_lib.h>

namespace {

using Bytes = std::array<UINT8, 16>;

// Bytes 0xA0 to 0xAF all differ and none equals the fill values 0x5A and 0, so every filled or
// misplaced byte shows.
Bytes Pattern() {
  Bytes Buffer;
  for (size_t Index = 0; Index < Buffer.size(); Index++) {
    Buffer[Index] = static_cast<UINT8>(0xA0 + Index);
  }
  return Buffer;
}

struct MoveCase {
  size_t To;
  size_t From;
  size_t Length;
};

TEST(CopyMem, MatchesMemmoveForEveryKindOfOverlap) {
  const MoveCase Cases[] = {
      {0, 8, 8},   // disjoint
      {2, 0, 8},   // destination inside the source: must copy backwards
      {0, 2, 8},   // source inside the destination: must copy forwards
      {1, 0, 15},  // one byte apart, longest
      {5, 5, 4},   // same area
      {3, 9, 0},   // nothing to copy
  };
  for (const MoveCase &Case : Cases) {
    SCOPED_TRACE(testing::Message() << "to " << Case.To << " from " << Case.From << " length "
                                    << Case.Length);
    Bytes Actual = Pattern(), Expected = Pattern();
    std::memmove(Expected.data() + Case.To, Expected.data() + Case.From, Case.Length);
    EXPECT_EQ(CopyMem(Actual.data() + Case.To, Actual.data() + Case.From, Case.Length),
              Actual.data() + Case.To);
    EXPECT_EQ(Actual, Expected);
  }
}

TEST(SetMem, FillsExactlyLengthBytes) {
  Bytes Buffer = Pattern();
  // The length comes before the value, unlike in memset. This fills bytes 1 to 3 and the next call
  // clears 8 and 9; the bytes between and around them must survive.
  EXPECT_EQ(SetMem(Buffer.data() + 1, 3, 0x5A), Buffer.data() + 1);
  EXPECT_EQ(ZeroMem(Buffer.data() + 8, 2), Buffer.data() + 8);
  Bytes Expected = Pattern();
  Expected[1] = Expected[2] = Expected[3] = 0x5A;
  Expected[8] = Expected[9] = 0;
  EXPECT_EQ(Buffer, Expected);
}

// The fill stores whole words in the aligned middle: every start offset and length around
// the word boundaries must still touch exactly [Start, Start + Length).
TEST(SetMem, FillsExactlyTheRangeAtEveryAlignment) {
  using Wide = std::array<UINT8, 48>;
  Wide Before;
  // Values 1 to 48 never equal the fill byte 0xA5.
  for (size_t Index = 0; Index < Before.size(); Index++) Before[Index] = static_cast<UINT8>(Index + 1);
  // Starts 0 to 8 cover each offset inside an 8-byte word and the next boundary.
  for (size_t Start = 0; Start < 9; Start++) {
    // Ending at 40 at the latest keeps the last 8 of the 48 bytes as a margin in which a fill that
    // is one word too long shows.
    for (size_t Length = 0; Start + Length <= 40; Length++) {
      // The alignment makes Start the true offset from a word boundary; a fresh copy keeps earlier
      // fills out of the result.
      alignas(8) Wide Buffer = Before;
      EXPECT_EQ(SetMem(Buffer.data() + Start, Length, 0xA5), Buffer.data() + Start);
      Wide Expected = Before;
      for (size_t Index = Start; Index < Start + Length; Index++) Expected[Index] = 0xA5;
      // ASSERT stops at the first wrong range instead of reporting hundreds of them.
      ASSERT_EQ(Buffer, Expected) << "start " << Start << ", length " << Length;
    }
  }
}

TEST(SetMem, WideFillsStoreWholeValuesOnly) {
  alignas(4) Bytes Buffer = Pattern();
  // Lengths are in bytes: 5 / 2 gives two values in bytes 0 to 3, and 7 / 4 gives one value in
  // bytes 8 to 11. Bytes 4 and 12 must therefore keep the pattern.
  SetMem16(Buffer.data(), 5, 0x1234);  // two values; the odd byte stays
  SetMem32(Buffer.data() + 8, 7, 0xCAFEF00D);  // one value
  UINT16 Half[2];
  std::memcpy(Half, Buffer.data(), sizeof(Half));
  EXPECT_EQ(Half[0], 0x1234);
  EXPECT_EQ(Half[1], 0x1234);
  EXPECT_EQ(Buffer[4], Pattern()[4]);
  UINT32 Word;
  std::memcpy(&Word, Buffer.data() + 8, sizeof(Word));
  EXPECT_EQ(Word, 0xCAFEF00Du);
  EXPECT_EQ(Buffer[12], Pattern()[12]);
}

TEST(CompareMem, ReportsFirstDifferenceAsUnsignedBytes) {
  // The difference is in the third byte, so lengths 2 and 0 must report equality. As signed bytes
  // 0xFF would be -1 and the order would turn round.
  const UINT8 Low[] = {1, 2, 0x01};
  const UINT8 High[] = {1, 2, 0xFF};
  EXPECT_LT(CompareMem(Low, High, 3), 0);
  EXPECT_GT(CompareMem(High, Low, 3), 0);
  EXPECT_EQ(CompareMem(Low, High, 2), 0);
  EXPECT_EQ(CompareMem(Low, High, 0), 0);
}

TEST(Guid, CompareSeesEveryByteAndCopyCopiesAll) {
  const GUID Original = {0x9E498932, 0x4ABC, 0x45AF,
                         {0xA3, 0x4D, 0x02, 0x47, 0x78, 0x7B, 0xE7, 0xC3}};
  GUID Copy = {};
  EXPECT_EQ(CopyGuid(&Copy, &Original), &Copy);
  EXPECT_TRUE(CompareGuid(&Copy, &Original));
  // Changing one bit of the last byte catches a comparison that stops early.
  Copy.Data4[7] ^= 1;
  EXPECT_FALSE(CompareGuid(&Copy, &Original));
}

}  // namespace
