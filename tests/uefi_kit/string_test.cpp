/*
 * Runs the string routines against tables of inputs and expected results. Most tables are written
 * once as narrow literals and run through both the char and the CHAR16 routine, with Widen making
 * the wide text, so the two widths are held to the same answers. A row gives the status and the
 * text the destination must hold afterwards; for a refused call that is the text it held before.
 * Each test fills its own local buffers, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <uefi_kit/base_lib.h>

namespace {

// Goes through unsigned char so that a byte from 0x80 up keeps its value where char is signed:
// 0x80 becomes 0x0080, while a direct conversion would sign-extend it to 0xFF80.
std::u16string Widen(const std::string &Text) {
  std::u16string Wide;
  for (char Char : Text) {
    Wide.push_back(static_cast<unsigned char>(Char));
  }
  return Wide;
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int Sign(INTN Value) { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

TEST(StringLength, CountsUpToNulAndTreatsNullAsEmpty) {
  EXPECT_EQ(AsciiStrLen("abc"), 3u);
  EXPECT_EQ(AsciiStrSize("abc"), 4u);
  EXPECT_EQ(StrLen(u"abc"), 3u);
  // The size is in bytes and includes the NUL: (3 + 1) * 2 = 8. That is also why the empty string
  // below gives 2, while NULL gives 0.
  EXPECT_EQ(StrSize(u"abc"), 8u);
  EXPECT_EQ(StrSize(u""), 2u);
  EXPECT_EQ(AsciiStrLen(NULL), 0u);
  EXPECT_EQ(StrSize(NULL), 0u);
  // Bounded: stops at MaxSize when there is no NUL before it.
  const char NoNul[3] = {'a', 'b', 'c'};
  // The array has no terminator, so the bound of 3 is all that ends the scan.
  EXPECT_EQ(AsciiStrnLenS(NoNul, 3), 3u);
  EXPECT_EQ(StrnLenS(u"abc", 2), 2u);
  EXPECT_EQ(StrnLenS(u"abc", 0), 0u);
}

// One pair of strings with two expectations, since the full and the bounded comparison can
// disagree: "abX" and "abY" give -1 in full but 0 when only 2 characters are compared.
struct CompareCase {
  const char *First;
  const char *Second;
  UINTN Length;  // for the n forms
  int FullSign;
  int BoundedSign;
};

TEST(StringCompare, SignOfFirstDifference) {
  const CompareCase Cases[] = {
      {"abc", "abc", 3, 0, 0},
      {"abc", "abd", 3, -1, -1},
      {"abd", "abc", 3, 1, 1},
      {"ab", "abc", 3, -1, -1},     // a prefix sorts first
      {"abc", "ab", 3, 1, 1},
      {"abX", "abY", 2, -1, 0},     // n forms stop after Length characters
      {"x", "y", 0, -1, 0},         // Length 0 compares equal
      {"\x80", "a", 1, 1, 1},       // characters compare unsigned
      {"", "", 5, 0, 0},
  };
  for (const CompareCase &Case : Cases) {
    SCOPED_TRACE(std::string(Case.First) + " vs " + Case.Second);
    // Named strings keep the pointers from c_str() valid for both wide calls below.
    std::u16string First = Widen(Case.First), Second = Widen(Case.Second);
    EXPECT_EQ(Sign(AsciiStrCmp(Case.First, Case.Second)), Case.FullSign);
    EXPECT_EQ(Sign(StrCmp(First.c_str(), Second.c_str())), Case.FullSign);
    EXPECT_EQ(Sign(AsciiStrnCmp(Case.First, Case.Second, Case.Length)), Case.BoundedSign);
    EXPECT_EQ(Sign(StrnCmp(First.c_str(), Second.c_str(), Case.Length)), Case.BoundedSign);
  }
}

// Marks a row for the unbounded copy. CheckCopy tests for this value first, so a row cannot pass
// MAX_UINTN itself to the n forms as a Length.
constexpr UINTN kWhole = MAX_UINTN;  // copy with StrCpyS rather than StrnCpyS

struct CopyCase {
  const char *Name;
  // Counted in characters for both widths, NUL included, so "abc" needs 4 in either one.
  UINTN DestMax;
  const char *Source;
  UINTN Length;
  RETURN_STATUS Status;
  const char *Result;  // destination afterwards; "########" is its untouched state
};

// Runs the case through both character widths.
void CheckCopy(const CopyCase &Case) {
  SCOPED_TRACE(Case.Name);
  // Eight marks and a NUL: the buffer is a valid string even when the call writes nothing. A row
  // that expects success must keep DestMax within these 9 characters; larger values belong only in
  // rows that are refused.
  char Ascii[9] = "########";
  RETURN_STATUS AsciiStatus = Case.Length == kWhole
                                  ? AsciiStrCpyS(Ascii, Case.DestMax, Case.Source)
                                  : AsciiStrnCpyS(Ascii, Case.DestMax, Case.Source, Case.Length);
  EXPECT_EQ(AsciiStatus, Case.Status);
  EXPECT_STREQ(Ascii, Case.Result);

  CHAR16 Wide[9] = u"########";
  // A std::string cannot be built from a null pointer, so a NULL source is widened as "" and the
  // NULL itself is passed through WideSource.
  std::u16string Source = Widen(Case.Source != NULL ? Case.Source : "");
  const CHAR16 *WideSource = Case.Source != NULL ? Source.c_str() : NULL;
  RETURN_STATUS WideStatus = Case.Length == kWhole
                                 ? StrCpyS(Wide, Case.DestMax, WideSource)
                                 : StrnCpyS(Wide, Case.DestMax, WideSource, Case.Length);
  EXPECT_EQ(WideStatus, Case.Status);
  EXPECT_EQ(std::u16string(Wide), Widen(Case.Result));
}

// In the n rows, the room needed is the smaller of Length and the source's length, plus the NUL.
// "abcdef" with Length 2 needs 3 and fits DestMax 3; with Length 3 it needs 4 and is refused, not
// cut further. "abc" with Length 100 needs only 4.
TEST(StringCopy, CopiesWholeOrLeavesDestinationUnchanged) {
  const CopyCase Cases[] = {
      {"exact fit", 4, "abc", kWhole, RETURN_SUCCESS, "abc"},
      {"no room for NUL", 3, "abc", kWhole, RETURN_BUFFER_TOO_SMALL, "########"},
      {"empty source", 1, "", kWhole, RETURN_SUCCESS, ""},
      {"DestMax 0", 0, "a", kWhole, RETURN_INVALID_PARAMETER, "########"},
      {"DestMax above limit", RSIZE_MAX + 1, "a", kWhole, RETURN_INVALID_PARAMETER, "########"},
      {"NULL source", 8, NULL, kWhole, RETURN_INVALID_PARAMETER, "########"},
      {"n: Length shorter than source", 3, "abcdef", 2, RETURN_SUCCESS, "ab"},
      {"n: Length 0", 8, "abc", 0, RETURN_SUCCESS, ""},
      {"n: source cut by Length still too long", 3, "abcdef", 3, RETURN_BUFFER_TOO_SMALL,
       "########"},
      {"n: short source, long Length", 4, "abc", 100, RETURN_SUCCESS, "abc"},
      {"n: Length above limit", 8, "abc", RSIZE_MAX + 1, RETURN_INVALID_PARAMETER, "########"},
  };
  for (const CopyCase &Case : Cases) {
    CheckCopy(Case);
  }
}

TEST(StringCopy, NullDestinationIsInvalid) {
  EXPECT_EQ(AsciiStrCpyS(NULL, 4, "a"), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(StrnCpyS(NULL, 4, u"a", 1), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(AsciiStrCatS(NULL, 4, "a"), RETURN_INVALID_PARAMETER);
}

TEST(StringCopy, OverlapIsDeniedAndLeavesDestinationUnchanged) {
  char Buffer[16] = "abcdef";
  // The destination covers indexes 2 to 9 and the source, with its NUL, 0 to 6, so they share 2 to
  // 6.
  EXPECT_EQ(AsciiStrCpyS(Buffer + 2, 8, Buffer), RETURN_ACCESS_DENIED);
  EXPECT_STREQ(Buffer, "abcdef");
  EXPECT_EQ(AsciiStrCpyS(Buffer, 8, Buffer + 3), RETURN_ACCESS_DENIED);  // source inside dest
  EXPECT_STREQ(Buffer, "abcdef");
  // The whole destination buffer counts, not only the part written.
  char Nearby[8] = "xyzab";
  // The source "ab" starts at index 3. DestMax 4 claims indexes 0 to 3 and is refused, although
  // the copy would write only 0 to 2. With DestMax 3 the claim ends at index 2 and the same copy
  // goes through.
  EXPECT_EQ(AsciiStrCpyS(Nearby, 4, Nearby + 3), RETURN_ACCESS_DENIED);
  EXPECT_STREQ(Nearby, "xyzab");
  // A source right after the destination buffer does not overlap it.
  EXPECT_EQ(AsciiStrCpyS(Nearby, 3, Nearby + 3), RETURN_SUCCESS);
  EXPECT_STREQ(Nearby, "ab");
}

// Initial is what the destination holds before the call. DestMax bounds the joined text and its
// NUL, not the space left after Initial.
struct AppendCase {
  const char *Name;
  const char *Initial;
  UINTN DestMax;
  const char *Source;
  RETURN_STATUS Status;
  const char *Result;
};

// "ab" and "cd" need 2 + 2 + 1 = 5 characters, which is just DestMax; "cde" needs 6. With "abcd"
// and DestMax 4 there is no NUL within the first 4 characters, so even an empty piece is refused,
// and with a status of its own.
TEST(StringAppend, AppendsWholeOrNothing) {
  const AppendCase Cases[] = {
      {"fits", "ab", 5, "cd", RETURN_SUCCESS, "abcd"},
      {"one too many", "ab", 5, "cde", RETURN_BUFFER_TOO_SMALL, "ab"},
      {"empty piece", "ab", 3, "", RETURN_SUCCESS, "ab"},
      {"destination fills DestMax", "abcd", 4, "", RETURN_BAD_BUFFER_SIZE, "abcd"},
      {"DestMax 0", "ab", 0, "c", RETURN_INVALID_PARAMETER, "ab"},
      {"DestMax above limit", "ab", ASCII_RSIZE_MAX + 1, "c", RETURN_INVALID_PARAMETER, "ab"},
  };
  for (const AppendCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Larger than the small DestMax values in the table, so a refusal there comes from DestMax and
    // not from the array running out.
    char Ascii[16] = {};
    std::copy_n(Case.Initial, strlen(Case.Initial) + 1, Ascii);
    EXPECT_EQ(AsciiStrCatS(Ascii, Case.DestMax, Case.Source), Case.Status);
    EXPECT_STREQ(Ascii, Case.Result);

    CHAR16 Wide[16] = {};
    std::u16string Initial = Widen(Case.Initial), Source = Widen(Case.Source);
    // c_str() is terminated at index size(), so copying one element more brings the NUL along.
    std::copy_n(Initial.c_str(), Initial.size() + 1, Wide);
    EXPECT_EQ(StrCatS(Wide, Case.DestMax, Source.c_str()), Case.Status);
    EXPECT_EQ(std::u16string(Wide), Widen(Case.Result));
  }
}

// A 256-byte record takes pieces until it holds 255 characters; a piece that would pass that
// is left out whole and later, shorter pieces still go in.
TEST(StringAppend, RecordOf256BytesTakesPiecesWholeOrNotAtAll) {
  char Record[256] = {};
  std::string Head(200, 'h');
  ASSERT_EQ(AsciiStrCatS(Record, sizeof(Record), Head.c_str()), RETURN_SUCCESS);
  // 200 + 56 characters and a NUL make 257, one more than the record holds. The tail of 55 below
  // makes exactly 256.
  std::string TooLong(56, 'm');
  EXPECT_EQ(AsciiStrCatS(Record, sizeof(Record), TooLong.c_str()), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::string(Record), Head);
  std::string Tail(55, 't');
  EXPECT_EQ(AsciiStrCatS(Record, sizeof(Record), Tail.c_str()), RETURN_SUCCESS);
  EXPECT_EQ(AsciiStrLen(Record), 255u);
  // With 255 characters the record is full but still terminated, so appending nothing succeeds.
  EXPECT_EQ(AsciiStrCatS(Record, sizeof(Record), ""), RETURN_SUCCESS);
}

TEST(StringAppend, SourceInsideDestinationIsDenied) {
  char Buffer[16] = "abc";
  // A plain forward copy would put 'b' over the NUL at index 3, the very one that ends its source.
  EXPECT_EQ(AsciiStrCatS(Buffer, sizeof(Buffer), Buffer + 1), RETURN_ACCESS_DENIED);
  EXPECT_STREQ(Buffer, "abc");
}

// Byte 0xE9 must become U+00E9, not the sign-extended 0xFFE9, and come back as the same byte. In
// the literals the escape ends at 'z' because that is not a hex digit.
TEST(StringConversion, WidensUnsignedAndNarrowsToLowByte) {
  CHAR16 Wide[4] = {};
  EXPECT_EQ(AsciiStrToUnicodeStrS("A\xE9z", Wide, 4), RETURN_SUCCESS);
  EXPECT_EQ(std::u16string(Wide), std::u16string(u"A\u00E9z"));

  char Narrow[4] = {};
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"A\u00E9z", Narrow, 4), RETURN_SUCCESS);
  EXPECT_STREQ(Narrow, "A\xE9z");
}

struct ConversionCase {
  const char *Name;
  UINTN DestMax;
  RETURN_STATUS Status;
};

TEST(StringConversion, FollowsTheBoundedCopyRules) {
  const ConversionCase Cases[] = {
      {"exact fit", 4, RETURN_SUCCESS},
      {"no room for NUL", 3, RETURN_BUFFER_TOO_SMALL},
      {"DestMax 0", 0, RETURN_INVALID_PARAMETER},
      {"DestMax above limit", RSIZE_MAX + 1, RETURN_INVALID_PARAMETER},
  };
  for (const ConversionCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The mark shows whether a refused call wrote anything, even just a NUL at the start.
    CHAR16 Wide[8] = u"#";
    EXPECT_EQ(AsciiStrToUnicodeStrS("abc", Wide, Case.DestMax), Case.Status);
    char Narrow[8] = "#";
    EXPECT_EQ(UnicodeStrToAsciiStrS(u"abc", Narrow, Case.DestMax), Case.Status);
    if (Case.Status != RETURN_SUCCESS) {
      EXPECT_EQ(std::u16string(Wide), u"#");
      EXPECT_STREQ(Narrow, "#");
    }
  }
  // The destination's bytes overlapping the source's are refused.
  alignas(2) char Shared[16] = "abc";
  // Eight CHAR16 take all 16 bytes of Shared. Widening in place would write two bytes for 'a' and
  // destroy 'b' before it was read. The array is aligned to 2 so that it can be addressed as
  // CHAR16.
  EXPECT_EQ(AsciiStrToUnicodeStrS(Shared, reinterpret_cast<CHAR16 *>(Shared), 8),
            RETURN_ACCESS_DENIED);
  EXPECT_STREQ(Shared, "abc");
}

}  // namespace
