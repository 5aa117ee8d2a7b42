/*
 * Checks how a signed 64-bit number is turned into text, through the CHAR16 and the char routine.
 * One table fixes the text for combinations of flags and width, and is run through both. A second
 * covers sizes and arguments that must be refused without touching the buffer. The unit of the
 * buffer size differs: bytes for the wide routine, characters for the narrow one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <uefi_kit/base_lib.h>
#include <uefi_kit/print_lib.h>

namespace {

struct ValueCase {
  UINTN Flags;
  INT64 Value;
  // An upper limit on the text, and with PREFIX_ZERO in effect also the length to pad to. 0 means
  // neither: 42 then stays "42".
  UINTN Width;
  const char *Text;
};

TEST(ValueToStringS, TextForFlagsAndWidth) {
  const ValueCase Cases[] = {
      {0, 42, 0, "42"},
      {0, 0, 0, "0"},
      {0, 42, 5, "42"},  // never padded with spaces
      {LEFT_JUSTIFY, 500, 5, "500"},
      {LEFT_JUSTIFY, 123456, 5, "12345"},  // cut to its first Width characters
      {LEFT_JUSTIFY | PREFIX_ZERO, 7, 1, "7"},
      {LEFT_JUSTIFY | PREFIX_ZERO, 7, 4, "7"},  // LEFT_JUSTIFY turns zero padding off
      {PREFIX_ZERO, 42, 5, "00042"},
      {PREFIX_ZERO, -42, 5, "-0042"},  // the sign counts towards the width
      {PREFIX_ZERO, 42, 0, "42"},      // no width, nothing to pad to
      {PREFIX_ZERO, 1, 37, "0000000000000000000000000000000000001"},
      {0, -7, 0, "-7"},
      {0, INT64_MIN, 0, "-9223372036854775808"},
      {COMMA_TYPE, 1234567, 0, "1,234,567"},
      {COMMA_TYPE, -1000, 0, "-1,000"},
      {COMMA_TYPE | PREFIX_ZERO, 1234, 10, "1,234"},  // zero padding ignored with commas
      {RADIX_HEX, 255, 0, "FF"},
      {RADIX_HEX | PREFIX_ZERO, 255, 4, "00FF"},
      {RADIX_HEX, -1, 0, "FFFFFFFFFFFFFFFF"},  // hex takes the value as unsigned
  };
  for (const ValueCase &Case : Cases) {
    SCOPED_TRACE(testing::Message() << "flags " << Case.Flags << " value " << Case.Value
                                    << " width " << Case.Width);
    // Left uninitialised, which is why the status is checked with ASSERT_EQ: a refused call must
    // end the test before the text is read. The 64 characters hold the longest row, 37 digits and
    // a NUL.
    CHAR16 Wide[64];
    ASSERT_EQ(UnicodeValueToStringS(Wide, sizeof(Wide), Case.Flags, Case.Value, Case.Width),
              RETURN_SUCCESS);
    EXPECT_EQ(std::u16string(Wide), std::u16string(Case.Text, Case.Text + strlen(Case.Text)));
    char Narrow[64];
    ASSERT_EQ(AsciiValueToStringS(Narrow, sizeof(Narrow), Case.Flags, Case.Value, Case.Width),
              RETURN_SUCCESS);
    EXPECT_STREQ(Narrow, Case.Text);
  }
}

// Describes one call for the value 123. NullBuffer is a flag because the real buffer is made
// inside the loop, where the table cannot point to it.
struct RefusalCase {
  const char *Name;
  bool NullBuffer;
  UINTN BufferSize;  // bytes
  UINTN Flags;
  UINTN Width;
  RETURN_STATUS Status;
};

// Room is judged on the finished text. Width 2 cuts 123 to "12", which takes 3 * 2 = 6 bytes and
// fits; padding to 5 gives "00123", which takes 12 and does not fit in 8.
TEST(ValueToStringS, RefusalsLeaveTheBufferUnchanged) {
  // The value 123 in every case: 3 characters and a NUL, 8 bytes of CHAR16.
  const RefusalCase Cases[] = {
      {"fits exactly", false, 8, 0, 0, RETURN_SUCCESS},
      {"one byte short", false, 7, 0, 0, RETURN_BUFFER_TOO_SMALL},
      {"cut text fits", false, 6, 0, 2, RETURN_SUCCESS},
      {"zero padding needs room", false, 8, PREFIX_ZERO, 5, RETURN_BUFFER_TOO_SMALL},
      {"NULL buffer", true, 8, 0, 0, RETURN_INVALID_PARAMETER},
      {"size above limit", false, (RSIZE_MAX + 1) * sizeof(CHAR16), 0, 0,
       RETURN_INVALID_PARAMETER},
      {"unknown flag", false, 8, 0x02, 0, RETURN_INVALID_PARAMETER},
      {"commas in hex", false, 8, COMMA_TYPE | RADIX_HEX, 0, RETURN_INVALID_PARAMETER},
      {"widest width", false, 128, 0, MAXIMUM_VALUE_CHARACTERS - 1, RETURN_SUCCESS},
      {"width too wide", false, 128, 0, MAXIMUM_VALUE_CHARACTERS, RETURN_INVALID_PARAMETER},
  };
  for (const RefusalCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    CHAR16 Buffer[64] = u"#";
    RETURN_STATUS Status = UnicodeValueToStringS(Case.NullBuffer ? NULL : Buffer,
                                                 Case.BufferSize, Case.Flags, 123, Case.Width);
    EXPECT_EQ(Status, Case.Status);
    // On success only the status is checked here, as the table above already covers the text.
    if (Status != RETURN_SUCCESS) {
      EXPECT_EQ(std::u16string(Buffer), u"#");
    }
  }
}

TEST(ValueToStringS, AsciiBufferSizeCountsCharacters) {
  char Buffer[8] = "#";
  EXPECT_EQ(AsciiValueToStringS(Buffer, 4, 0, 123, 0), RETURN_SUCCESS);
  EXPECT_STREQ(Buffer, "123");
  // A different value from the first call, so finding "123" afterwards proves that this one wrote
  // nothing.
  EXPECT_EQ(AsciiValueToStringS(Buffer, 3, 0, 456, 0), RETURN_BUFFER_TOO_SMALL);
  EXPECT_STREQ(Buffer, "123");
  EXPECT_EQ(AsciiValueToStringS(Buffer, ASCII_RSIZE_MAX + 1, 0, 1, 0), RETURN_INVALID_PARAMETER);
}

}  // namespace
