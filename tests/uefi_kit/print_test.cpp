/*
 * Pins down the kit's print formatting: directives, status names, and the handling of buffer
 * sizes. Format tests go through CASE, which runs Ascii on the format and its arguments and stores
 * the result beside the expected text for CheckAll to compare. The buffer tests call the print
 * functions directly on buffers pre-filled with '#', so they can see which positions were written.
 * Several directives differ from C's printf, and the expected strings here record those
 * differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <uefi_kit/print_lib.h>

namespace {

// Formats through the va_list entry point and checks each time that the returned count leaves out
// the terminating NUL. EXPECT is used because a fatal ASSERT cannot be used in a function that
// returns a value.
std::string Ascii(const char *Format, ...) {
  char Buffer[512];
  va_list Marker;
  va_start(Marker, Format);
  UINTN Written = AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  va_end(Marker);
  EXPECT_EQ(Written, strlen(Buffer)) << Format;
  return Buffer;
}

// Actual owns its text, since the buffer it was formatted in is gone once Ascii returns.
struct FormatCase {
  const char *Format;
  std::string Actual;
  const char *Expected;
};

// CASE("-42", "%d", -42) becomes {"%d", Ascii("%d", -42), "-42"}. __VA_OPT__ drops the comma when
// a format has no arguments, as in CASE("100%", "100%%").
#define CASE(Expected, Format, ...) {Format, Ascii(Format __VA_OPT__(, ) __VA_ARGS__), Expected}

void CheckAll(const std::vector<FormatCase> &Cases) {
  for (const FormatCase &Case : Cases) {
    EXPECT_EQ(Case.Actual, Case.Expected) << "format \"" << Case.Format << "\"";
  }
}

TEST(PrintFormat, Integers) {
  // The most negative values are included because their magnitude does not fit the same signed
  // type. In "%dL" the L follows the type letter, so it is plain text and not a size.
  CheckAll({
      CASE("-42", "%d", -42),
      CASE("-2147483648", "%d", INT32_MIN),
      CASE("4294967295", "%u", 0xFFFFFFFFu),
      // Without 'l' the argument is 32 bits: -1 read by %u is 2^32 - 1.
      CASE("4294967295", "%u", -1),
      CASE("-9223372036854775808", "%ld", INT64_MIN),
      CASE("18446744073709551615", "%lu", UINT64_MAX),
      CASE("-5", "%lld", (INT64)-5),
      CASE("-5", "%Li", (INT64)-5),
      CASE("[+5][ 5][-5]", "[%+d][% d][% d]", 5, 5, -5),
      CASE("5L", "%dL", 5),
  });
}

TEST(PrintFormat, Hexadecimal) {
  // Both %x and %X print capital digits. They differ in padding: %8x fills with blanks, while %8X
  // fills with zeros unless '-' asks for left alignment.
  CheckAll({
      CASE("ABCDEF", "%x", 0xABCDEF),
      CASE("FFFFFFFF", "%x", -1),
      CASE("8000000000000002", "%lx", 0x8000000000000002ull),
      CASE("1A", "%X", 0x1A),
      CASE("0000001A", "%08x", 0x1A),
      CASE("      1A", "%8x", 0x1A),
      CASE("0000001A", "%8X", 0x1A),  // %X zero-pads to the width by itself
      CASE("1A      |", "%-8X|", 0x1A),
      CASE("0x7", "0x%x", 7),
  });
}

TEST(PrintFormat, WidthPrecisionAndFlags) {
  // The width counts the sign, so -42 in %05d gives "-0042". A precision sets the least number of
  // digits: -7 in %6.3d becomes -007 and then gets two blanks, and 0 with precision 0 prints
  // nothing. The comma flag groups thousands. An argument for '*' is passed as UINTN, hence the
  // casts; a plain int would have another width in the argument list.
  CheckAll({
      CASE("   42", "%5d", 42),
      CASE("42   |", "%-5d|", 42),
      CASE("-0042", "%05d", -42),
      CASE("  -42", "%5d", -42),
      CASE("007", "%.3d", 7),
      CASE("  -007", "%6.3d", -7),
      CASE("[]", "[%.0d]", 0),
      CASE("12345", "%04d", 12345),  // the width is a minimum
      CASE("1,234,567", "%,d", 1234567),
      CASE("-1,000", "%,d", -1000),
      CASE("999", "%,d", 999),
      CASE("   7", "%*d", (UINTN)4, 7),
      CASE("ab", "%.*a", (UINTN)2, "abcdef"),
      CASE("<2024-03-05 07:08:09>", "<%04d-%02d-%02d %02d:%02d:%02d>", 2024, 3, 5, 7, 8, 9),
  });
}

TEST(PrintFormat, Text) {
  // %a takes 8-bit text, and both %s and %S take 16-bit text. A null pointer prints a placeholder
  // instead of being read; the casts make sure a real pointer of the right type is passed. A
  // precision cuts the text, so "abcdef" in %.2a gives "ab".
  CheckAll({
      CASE("hi", "%a", "hi"),
      CASE("<null string>", "%a", (const char *)NULL),
      CASE("wide", "%s", u"wide"),
      CASE("W", "%S", u"W"),
      CASE("<null string>", "%s", (const CHAR16 *)NULL),
      CASE("   ab|", "%5a|", "ab"),
      CASE("ab   |", "%-5a|", "ab"),
      CASE("   ab", "%05a", "ab"),  // text is never zero-padded
      CASE("ab", "%.2a", "abcdef"),
      CASE("[Z]", "[%c]", 'Z'),
      CASE("[SataSetupCallback][42]", "[%a][%d]", "SataSetupCallback", 42),
  });
}

TEST(PrintFormat, GuidAndPointer) {
  const GUID Ahci = {0x9E498932, 0x4ABC, 0x45AF, {0xA3, 0x4D, 0x02, 0x47, 0x78, 0x7B, 0xE7, 0xC3}};
  // A GUID inside a packed record may sit at any address.
  alignas(8) UINT8 Unaligned[17];
  // One byte past an 8-byte boundary is an odd address, so a formatter that needs aligned GUID
  // fields would be caught.
  memcpy(Unaligned + 1, &Ahci, sizeof(Ahci));
  // %p prints hex without a 0x prefix and pads with zeros: 0x1234 in %11p is seven zeros and four
  // digits.
  CheckAll({
      CASE("9E498932-4ABC-45AF-A34D-0247787BE7C3", "%g", &Ahci),
      CASE("9E498932-4ABC-45AF-A34D-0247787BE7C3", "%g", (const GUID *)(Unaligned + 1)),
      CASE("<null guid>", "%g", (const GUID *)NULL),
      CASE("1234", "%p", (void *)0x1234),
      CASE("00000001234", "%11p", (void *)0x1234),
  });
}

TEST(PrintFormat, LineEndsStayPercentAndUnfinishedDirectives) {
  // Line ends pass through unchanged: a lone \n gains no \r, and an existing pair is not doubled.
  CheckAll({
      CASE("100%", "100%%"),
      CASE("100", "100%"),  // a directive cut off by the end of the format prints nothing
      CASE("q", "%q"),      // an unknown type prints itself and takes no argument
      CASE("a\nb", "a\nb"),
      CASE("a\r\nb", "a\r\nb"),
      CASE("a\rb", "a\rb"),
  });
}

struct StatusCase {
  RETURN_STATUS Status;
  const char *Text;
};

TEST(PrintFormat, StatusNames) {
  // Error codes have the top bit set, so an unnamed one takes all 16 digits: code 29 is 0x1D below
  // that bit. Warnings lack the bit, so 100 is just 0x64 and is padded to 8 digits.
  const StatusCase Cases[] = {
      {RETURN_SUCCESS, "Success"},
      {RETURN_LOAD_ERROR, "Load Error"},
      {RETURN_INVALID_PARAMETER, "Invalid Parameter"},
      {RETURN_UNSUPPORTED, "Unsupported"},
      {RETURN_BAD_BUFFER_SIZE, "Bad Buffer Size"},
      {RETURN_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {RETURN_NOT_READY, "Not Ready"},
      {RETURN_DEVICE_ERROR, "Device Error"},
      {RETURN_WRITE_PROTECTED, "Write Protected"},
      {RETURN_OUT_OF_RESOURCES, "Out of Resources"},
      {RETURN_VOLUME_CORRUPTED, "Volume Corrupt"},
      {RETURN_VOLUME_FULL, "Volume Full"},
      {RETURN_NO_MEDIA, "No Media"},
      {RETURN_MEDIA_CHANGED, "Media changed"},
      {RETURN_NOT_FOUND, "Not Found"},
      {RETURN_ACCESS_DENIED, "Access Denied"},
      {RETURN_NO_RESPONSE, "No Response"},
      {RETURN_NO_MAPPING, "No mapping"},
      {RETURN_TIMEOUT, "Time out"},
      {RETURN_NOT_STARTED, "Not started"},
      {RETURN_ALREADY_STARTED, "Already started"},
      {RETURN_ABORTED, "Aborted"},
      {RETURN_ICMP_ERROR, "ICMP Error"},
      {RETURN_TFTP_ERROR, "TFTP Error"},
      {RETURN_PROTOCOL_ERROR, "Protocol Error"},
      {RETURN_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {RETURN_SECURITY_VIOLATION, "Security Violation"},
      {RETURN_CRC_ERROR, "CRC Error"},
      {RETURN_END_OF_MEDIA, "End of Media"},
      {RETURN_END_OF_FILE, "End of File"},
      {RETURN_INVALID_LANGUAGE, "Invalid Language"},
      {RETURN_COMPROMISED_DATA, "Compromised Data"},
      {RETURN_HTTP_ERROR, "HTTP Error"},
      {RETURN_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      {RETURN_WARN_DELETE_FAILURE, "Warning Delete Failure"},
      {RETURN_WARN_WRITE_FAILURE, "Warning Write Failure"},
      {RETURN_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
      {RETURN_WARN_STALE_DATA, "Warning Stale Data"},
      // Codes without a name: the whole value in hex, at least 8 digits.
      {ENCODE_ERROR(29), "800000000000001D"},
      {ENCODE_ERROR(36), "8000000000000024"},
      {ENCODE_WARNING(100), "00000064"},
  };
  for (const StatusCase &Case : Cases) {
    EXPECT_EQ(Ascii("%r", Case.Status), Case.Text);
  }
  // Status names obey width and alignment like other text: seven letters and three blanks make 10.
  EXPECT_EQ(Ascii("(%-10r)", RETURN_ABORTED), "(Aborted   )");
}

TEST(PrintBuffer, OutputIsCutAndTerminatedInsideTheBuffer) {
  char Buffer[8];
  memset(Buffer, '#', sizeof(Buffer));
  // A size of 4 leaves room for three characters and the NUL; the byte at index 4 must stay '#'.
  EXPECT_EQ(AsciiSPrint(Buffer, 4, "%a", "abcdef"), 3u);
  // The explicit length is needed because the compared bytes include a NUL, which would otherwise
  // end the string.
  EXPECT_EQ(std::string(Buffer, 5), std::string("abc\0#", 5));

  memset(Buffer, '#', sizeof(Buffer));
  // With one byte, only the NUL fits.
  EXPECT_EQ(AsciiSPrint(Buffer, 1, "abc"), 0u);
  EXPECT_EQ(Buffer[0], '\0');
  EXPECT_EQ(Buffer[1], '#');

  memset(Buffer, '#', sizeof(Buffer));
  // With size 0 not even the NUL may be written.
  EXPECT_EQ(AsciiSPrint(Buffer, 0, "abc"), 0u);
  EXPECT_EQ(Buffer[0], '#');

  // Padding past the end is cut like text.
  memset(Buffer, '#', sizeof(Buffer));
  // The field would be 299 blanks and a digit, but only five blanks fit. The result counts the
  // characters stored, not the length the full text would have had.
  EXPECT_EQ(AsciiSPrint(Buffer, 6, "%300d", 1), 5u);
  EXPECT_EQ(std::string(Buffer, 7), std::string("     \0#", 7));
}

TEST(PrintBuffer, UnicodeBufferSizeIsInBytes) {
  CHAR16 Buffer[8];
  std::fill(std::begin(Buffer), std::end(Buffer), u'#');
  // 8 bytes are four CHAR16 units: three letters and the NUL, so index 4 stays untouched.
  EXPECT_EQ(UnicodeSPrint(Buffer, 8, u"%s", u"abcdef"), 3u);  // 4 characters of room
  EXPECT_EQ(std::u16string(Buffer), u"abc");
  EXPECT_EQ(Buffer[4], u'#');

  std::fill(std::begin(Buffer), std::end(Buffer), u'#');
  EXPECT_EQ(UnicodeSPrint(Buffer, 1, u"abc"), 0u);  // not even room for the NUL
  EXPECT_EQ(Buffer[0], u'#');
}

TEST(PrintBuffer, UnicodeOutputWidensAsciiArguments) {
  CHAR16 Buffer[32];
  // The byte 0xE9 must widen to U+00E9; with sign extension it would become 0xFFE9. The count is
  // in characters: 2 + 1 + 2 + 1 + 4 = 10.
  EXPECT_EQ(UnicodeSPrint(Buffer, sizeof(Buffer), u"%a-%d-%x", "A\xE9", -3, 0xBEEF), 10u);
  EXPECT_EQ(std::u16string(Buffer), u"A\u00E9--3-BEEF");
  // An ASCII format does not change the arguments: %s still takes 16-bit text and %a 8-bit text.
  EXPECT_EQ(UnicodeSPrintAsciiFormat(Buffer, sizeof(Buffer), "%s %a", u"wide", "narrow"), 11u);
  EXPECT_EQ(std::u16string(Buffer), u"wide narrow");
}

// A buffer's own text may be the first argument printed into it: it is read before each
// character is written over it.
TEST(PrintBuffer, BufferMayHoldItsOwnFirstArgument) {
  CHAR16 Volume[256] = u"500";
  const CHAR16 Tenths[] = u"1";
  // This works only because the directive comes first in the format, so reading and writing move
  // together from index 0. Text before it would overwrite "500" before it was read.
  EXPECT_EQ(UnicodeSPrint(Volume, sizeof(Volume), u"%s.%s %s", Volume, Tenths, u"GB"), 8u);
  EXPECT_EQ(std::u16string(Volume), u"500.1 GB");
}

struct SPrintSCase {
  UINTN BufferSize;
  UINTN Written;
  const char *Buffer;  // "#" where nothing was written
};

TEST(AsciiSPrintS, ChecksTheBufferSizeFirst) {
  // A size of 0 leaves the buffer alone, while one above the limit stores an empty string. The
  // limit itself is accepted, and a small size cuts the text: 4 keeps "<ab" and the NUL.
  const SPrintSCase Cases[] = {
      {0, 0, "#"},
      {ASCII_SPRINT_S_MAX_BUFFER + 1, 0, ""},
      {ASCII_SPRINT_S_MAX_BUFFER, 5, "<abc>"},  // large sizes are fine; only 6 bytes are used
      {4, 3, "<ab"},
  };
  for (const SPrintSCase &Case : Cases) {
    SCOPED_TRACE(Case.BufferSize);
    // The buffer is far smaller than the largest size passed in, so the function must touch only
    // what the text needs, not the whole claimed size.
    char Buffer[16] = "#";
    EXPECT_EQ(AsciiSPrintS(Buffer, Case.BufferSize, "<%a>", "abc"), Case.Written);
    EXPECT_STREQ(Buffer, Case.Buffer);
  }
}

}  // namespace
