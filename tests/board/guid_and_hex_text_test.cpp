#include <gtest/gtest.h>

#include "guid_text.h"
#include "hex_text.h"

namespace boardsim {
namespace {

// Firmware compares EFI_GUID memory, where the first three fields are little-endian.
TEST(GuidText, ParsesIntoEfiGuidMemoryOrder) {
  Guid guid;
  ASSERT_TRUE(ParseGuid("dd164ffe-347a-4550-9075-2ce96f374f11", guid));
  EXPECT_EQ(guid.bytes, (std::array<uint8_t, 16>{0xfe, 0x4f, 0x16, 0xdd, 0x7a, 0x34, 0x50, 0x45, 0x90, 0x75,
                                                 0x2c, 0xe9, 0x6f, 0x37, 0x4f, 0x11}));
  EXPECT_EQ(FormatGuid(guid), "dd164ffe-347a-4550-9075-2ce96f374f11");
}

TEST(GuidText, RefusesMalformedText) {
  Guid guid;
  for (const char *text : {"", "dd164ffe347a-4550-9075-2ce96f374f11-", "dd164ffe-347a-4550-9075-2ce96f374f1g",
                           "dd164ffe-347a-4550-90752-ce96f374f11", "dd164ffe-347a-4550-9075-2ce96f374f111"})
    EXPECT_FALSE(ParseGuid(text, guid)) << text;
}

TEST(HexText, ParsesBytesWithOptionalWhitespace) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ParseHexBytes(" 00aB\tFF\n01 ", bytes, error)) << error;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xAB, 0xFF, 0x01}));
  ASSERT_TRUE(ParseHexBytes("", bytes, error));
  EXPECT_TRUE(bytes.empty());
}

TEST(HexText, UnsignedInDecimalOrHex) {
  uint64_t value = 0;
  EXPECT_TRUE(ParseUnsigned("18446744073709551615", value));
  EXPECT_EQ(value, UINT64_MAX);
  EXPECT_TRUE(ParseUnsigned("0x204590000", value));
  EXPECT_EQ(value, 0x204590000u);
  for (const char *text : {"", "0x", "18446744073709551616", "-1", "+1", "0X10", "1_000", "0x0x1", " 1"})
    EXPECT_FALSE(ParseUnsigned(text, value)) << text;
}

}  // namespace
}  // namespace boardsim
