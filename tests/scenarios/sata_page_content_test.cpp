// The page as published and as the browser shows it: the package bytes, the strings of both
// languages, and the gray-out that follows byte 0 of "PasswordFlag".
#include "sata_page_fixture.h"

#include <cstring>

#include "core/efi_guid.h"
#include "hii/presentation/page_text.h"
#include "hii/presentation/snapshot_pages.h"

namespace boardsim::testing {
namespace {

// Finds the page's package list by its GUID and returns it in exported byte form. A missing list
// is recorded with ADD_FAILURE, since gtest's fatal assertions cannot be used in a function that
// returns a value; the caller then gets an empty vector.
std::vector<uint8_t> ExportSataList(const BootReport &report) {
  for (const hii::PackageList &list : report.hii.lists) {
    if (GuidText(list.guid) == kSataPageGuid) return list.Export();
  }
  ADD_FAILURE() << "no SATA package list";
  return {};
}

// Reads a little-endian 32-bit value without a bounds check, so at + 3 must lie inside the vector.
// Each byte is widened before its shift, which keeps a top byte of 0x80 or more out of the sign
// bit of an int.
uint32_t U32(const std::vector<uint8_t> &bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

std::u16string Ucs2At(const std::vector<uint8_t> &bytes, size_t &at) {
  std::u16string text;
  for (;; at += 2) {
    char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  // The break skips the loop's own step, so the terminator is passed here. This leaves `at` on the
  // next block's type byte, which CheckStringPackage relies on.
  at += 2;
  return text;
}

// Position i holds string id i + 1, because ids start at 1: kEnglish[6] is id 7, the text of port
// 0. PageStrings results are indexed by the id itself.
const std::vector<std::u16string> kEnglish = {
    u"English", u"", u"Volume", u"SATA Information", u"Onboard SATA Information", u"SATA Port 0",
    u"[Not Installed]", u"[None]", u"SATA Port 1", u"[Not Installed]", u"[None]"};
// Same ids as kEnglish. U+FFF1 and U+FFF0 are the HII marks that switch to wide and back to narrow
// glyphs; they are stored in the string, so they count towards its length and must match too.
const std::vector<std::u16string> kChinese = {
    u"\uFFF1\u4E2D\u6587\uFFF0",
    u"",
    u"\uFFF1\u5BB9\u91CF\uFFF0",
    u"SATA\uFFF1\u4FE1\u606F\uFFF0",
    u"\uFFF1\u677F\u8F7D\uFFF0SATA\uFFF1\u4FE1\u606F\uFFF0",
    u"SATA\uFFF1\u7AEF\u53E3\u0030\uFFF0",
    u"\uFFF1[\u672A\u8FDE\u63A5]\uFFF0",
    u"\uFFF1[\u65E0]\uFFF0",
    u"SATA\uFFF1\u7AEF\u53E3\u0031\uFFF0",
    u"\uFFF1[\u672A\u8FDE\u63A5]\uFFF0",
    u"\uFFF1[\u65E0]\uFFF0"};

// Checks one string package at `at` and returns its length.
uint32_t CheckStringPackage(const std::vector<uint8_t> &bytes, size_t at, const char *language, uint32_t headerSize,
                            const std::vector<std::u16string> &texts) {
  // The package header packs a 24-bit length and, in the top byte, the type; 0x04 is a string
  // package.
  uint32_t length = U32(bytes, at) & 0xFFFFFF;
  EXPECT_EQ(bytes[at + 3], 0x04);
  // The header is 46 fixed bytes plus the language tag with its NUL: 46 + 6 = 52 for "en-US", 46 +
  // 8 = 54 for "zh-Hans".
  EXPECT_EQ(U32(bytes, at + 4), headerSize);  // HdrSize
  EXPECT_EQ(U32(bytes, at + 8), headerSize);  // StringInfoOffset
  for (size_t i = 12; i < 44; i++) EXPECT_EQ(bytes[at + i], 0) << "LanguageWindow byte " << i;
  EXPECT_EQ(bytes[at + 44] | bytes[at + 45] << 8, 1);  // LanguageName
  EXPECT_STREQ(reinterpret_cast<const char *>(&bytes[at + 46]), language);
  size_t block = at + headerSize;
  for (const std::u16string &text : texts) {
    EXPECT_EQ(bytes[block], 0x14) << "UCS-2 string block";
    block++;
    EXPECT_EQ(Ucs2At(bytes, block), text);
  }
  EXPECT_EQ(bytes[block], 0x00) << "end block";
  // The length counts the end block's single byte too. For the English placeholders that is 52 +
  // 267 + 1 = 320.
  EXPECT_EQ(block + 1 - at, length);
  return length;
}

TEST(SataPageContent, PublishedPackagesAreExactlyTheLaidOutOnes) {
  BootReport report = Boot(SataBoard(""));
  std::vector<uint8_t> bytes = ExportSataList(report);
  // 20-byte list header, the 548 bytes of string packages, the 180-byte forms package, the end.
  ASSERT_EQ(bytes.size(), 20u + (552 - 4) + (184 - 4) + 4);
  EXPECT_EQ(U32(bytes, 16), bytes.size());
  EXPECT_EQ(CheckStringPackage(bytes, 20, "en-US", 52, kEnglish), 320u);
  EXPECT_EQ(CheckStringPackage(bytes, 340, "zh-Hans", 54, kChinese), 228u);

  // The forms package follows the list header and both string packages: 20 + 320 + 228 = 568.
  size_t forms = 568;
  EXPECT_EQ(U32(bytes, forms), 180u | 0x02u << 24);
  struct Op {
    uint8_t opcode, length;
    bool scope;
  };
  // The form's opcodes in order; later checks name them by index. The gray-out scope opens at 5
  // and closes at 13, so it covers both ports' lines and the subtitle. The scope at 14 disables
  // its content on the constant true at 15, which hides the numeric question at 16. The lengths
  // add up to 176, plus the 4-byte header makes 180.
  const Op kOps[] = {{0x0E, 39, true}, {0x5C, 6, false}, {0x5C, 6, false}, {0x26, 39, false}, {0x01, 6, true},
                     {0x19, 2, true},  {0x12, 6, false}, {0x03, 8, false}, {0x03, 8, false},  {0x02, 7, true},
                     {0x29, 2, false}, {0x03, 8, false}, {0x03, 8, false}, {0x29, 2, false},  {0x1E, 2, true},
                     {0x46, 2, false}, {0x07, 17, true}, {0x29, 2, false}, {0x29, 2, false},  {0x29, 2, false},
                     {0x29, 2, false}};
  std::vector<size_t> starts;
  size_t at = forms + 4;
  for (const Op &op : kOps) {
    starts.push_back(at);
    EXPECT_EQ(bytes[at], op.opcode) << "at " << at;
    // Bit 7 of the length byte marks an opcode that opens a scope: the formset's 39 is stored as
    // 0xA7.
    EXPECT_EQ(bytes[at + 1], op.length | (op.scope ? 0x80 : 0)) << "opcode 0x" << std::hex << int(op.opcode);
    at += op.length;
  }
  EXPECT_EQ(at, forms + 180);
  EXPECT_EQ(U32(bytes, at), 4u | 0xDFu << 24);

  auto field16 = [&](size_t op, size_t offset) { return bytes[starts[op] + offset] | bytes[starts[op] + offset + 1] << 8; };
  EXPECT_EQ(std::memcmp(&bytes[starts[0] + 2], bytes.data(), 16), 0) << "formset GUID is the list GUID";
  EXPECT_EQ(field16(0, 18), 4);
  EXPECT_EQ(field16(0, 20), 5);
  EXPECT_EQ(bytes[starts[0] + 22], 1);
  const uint8_t kClassGuid[] = {0xfa, 0x04, 0x4f, 0xe1, 0x06, 0x87, 0x53, 0x43,
                                0x92, 0xf2, 0x9c, 0x24, 0x24, 0x74, 0x6f, 0x9f};
  EXPECT_EQ(std::memcmp(&bytes[starts[0] + 23], kClassGuid, 16), 0);
  EXPECT_EQ(field16(1, 4), 0x0000);
  EXPECT_EQ(field16(2, 4), 0x0001);
  const uint8_t kPasswordFlagGuidBytes[] = {0xe8, 0xdc, 0x23, 0xd4, 0x4f, 0x9a, 0x67, 0x48,
                                            0x84, 0x83, 0x82, 0x04, 0xc8, 0x1a, 0xee, 0x8f};
  EXPECT_EQ(field16(3, 2), 0x1027);
  EXPECT_EQ(std::memcmp(&bytes[starts[3] + 4], kPasswordFlagGuidBytes, 16), 0);
  EXPECT_EQ(U32(bytes, starts[3] + 20), 2u);
  EXPECT_EQ(field16(3, 24), 32);
  EXPECT_STREQ(reinterpret_cast<const char *>(&bytes[starts[3] + 26]), "PasswordFlag");
  EXPECT_EQ(field16(4, 2), 0x1003);
  // The gray-out compares question 1 with 0x3C. Question 1 is the hidden numeric at index 16,
  // which reads one byte at offset 0 of varstore 0x1027, so changing any of these ids breaks the
  // link.
  EXPECT_EQ(field16(6, 2), 1);
  EXPECT_EQ(field16(6, 4), 0x3C);
  // Each row is opcode index, prompt id, help id and value id. The first ties "SATA Port 0" (6) to
  // the text the driver rewrites (7), with the blank string 2 as help.
  const int kTexts[][4] = {{7, 6, 2, 7}, {8, 3, 2, 8}, {11, 9, 2, 10}, {12, 3, 2, 11}};
  for (const auto &text : kTexts) {
    EXPECT_EQ(field16(size_t(text[0]), 2), text[1]);
    EXPECT_EQ(field16(size_t(text[0]), 4), text[2]);
    EXPECT_EQ(field16(size_t(text[0]), 6), text[3]);
  }
  EXPECT_EQ(field16(9, 2), 2);
  EXPECT_EQ(field16(9, 4), 0);
  const uint8_t kNumeric[] = {0x07, 0x91, 0, 0, 0, 0, 0x01, 0, 0x27, 0x10, 0, 0, 0, 0x10, 0, 0xFF, 0};
  EXPECT_EQ(std::memcmp(&bytes[starts[16]], kNumeric, sizeof(kNumeric)), 0);
}

TEST(SataPageContent, ExportShowsTheStringsAsTheDatabaseNowHoldsThem) {
  BootReport report = Boot(SataBoard(Disk("model = \"DISK-01\"\nsectors = 976773168")));
  std::vector<uint8_t> bytes = ExportSataList(report);
  // "[Not Installed]" (33-byte block) became "DISK-01" (17), "[None]" (15) became "500.1 GB" (19).
  EXPECT_EQ(U32(bytes, 20) & 0xFFFFFF, 320u - 16 + 4);
  // Only port 0 has a disk, so only ids 7 and 8 change; port 1 keeps its placeholders.
  std::vector<std::u16string> english = kEnglish;
  english[6] = u"DISK-01";
  english[7] = u"500.1 GB";
  CheckStringPackage(bytes, 20, "en-US", 52, english);
}

TEST(SataPageContent, NoDiskLeavesThePlaceholdersInBothLanguages) {
  BootReport report = Boot(SataBoard(""));
  auto en = PageStrings(report, "en-US");
  auto zh = PageStrings(report, "zh-Hans");
  for (int id : {7, 10}) {
    EXPECT_EQ(en[id], "[Not Installed]");
    EXPECT_EQ(zh[id], NotInstalledZh());
  }
  for (int id : {8, 11}) {
    EXPECT_EQ(en[id], "[None]");
    EXPECT_EQ(zh[id], NoneZh());
  }
}

TEST(SataPageContent, RewrittenTextsAreIdenticalInBothLanguages) {
  BootReport report = Boot(DefaultBoardText());
  auto en = PageStrings(report, "en-US");
  auto zh = PageStrings(report, "zh-Hans");
  ASSERT_EQ(en.size(), 11u);
  ASSERT_EQ(zh.size(), 11u);
  for (int id = 1; id <= 11; id++) {
    bool rewritten = id == 7 || id == 8 || id == 10 || id == 11;
    // Id 2 is blank in both languages, so it matches without having been rewritten. The other ids
    // must still differ, which shows that the rewriting left the translated labels alone.
    if (rewritten || id == 2) {
      EXPECT_EQ(en[id], zh[id]) << id;
    } else {
      EXPECT_NE(en[id], zh[id]) << id;
    }
  }
}

// The gray-out condition: byte 0 of "PasswordFlag" equal to 0x3C.
struct GrayOutCase {
  const char *name;
  const char *data;  // "" for no variable
  bool grayed;
};

// The neighbours 3b and 3d show that the test is for equality, not a threshold, and "00 3c" that
// no later byte counts.
const GrayOutCase kGrayOuts[] = {
    {"Locked", "3c", true},
    {"LockedWithOtherBytes", "3c 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10",
     true},
    // Longer than the varstore's 32 bytes: read whole, its first byte counts.
    {"LockedAndLongerThanTheVarstore",
     "3c 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 20", true},
    {"OneBelow", "3b", false},
    {"OneAbove", "3d", false},
    {"Zero", "00", false},
    {"AllOnes", "ff", false},
    {"LockValueInSecondByte", "00 3c", false},
    {"NoVariable", "", false},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const GrayOutCase &c, std::ostream *os) { *os << c.name; }

class GrayOutTest : public ::testing::TestWithParam<GrayOutCase> {};

TEST_P(GrayOutTest, FollowsTheFirstByte) {
  const GrayOutCase &c = GetParam();
  std::string variable;
  if (*c.data) {
    variable = "[[variable]]\nname = \"PasswordFlag\"\nguid = \"" + std::string(kPasswordFlagGuid) +
               "\"\nattributes = 0x3\ndata = \"" + c.data + "\"\n";
  }
  BootReport report = Boot(SataBoard(variable + Disk("model = \"DISK-01\"\nsectors = 976773168")));
  for (const char *language : {"en-US", "zh-Hans"}) {
    auto pages = SnapshotPages(report.hii, language);
    ASSERT_EQ(pages.size(), 1u);
    const auto &statements = pages[0].statements;
    // Two port lines, the blank subtitle and two capacity lines; the numeric question is hidden.
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[2].kind, hii::StatementKind::kSubtitle);
    // The subtitle is grayed as well, because it lies inside the same gray-out scope as the port
    // lines.
    for (const auto &statement : statements) EXPECT_EQ(statement.grayed, c.grayed) << hii::Utf8(statement.prompt);
  }
}

INSTANTIATE_TEST_SUITE_P(Sata, GrayOutTest, ::testing::ValuesIn(kGrayOuts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SataPageContent, RenderedPageListsPortsWithTheirTexts) {
  BootReport report = Boot(DefaultBoardText());
  auto pages = SnapshotPages(report.hii, "zh-Hans");
  ASSERT_EQ(pages.size(), 1u);
  // Statements 0 and 1 are port 0's name and capacity, 2 is the blank subtitle, 3 and 4 are port
  // 1's. Prompts come from the Chinese strings, while the values are the texts written for both
  // languages.
  const auto &s = pages[0].statements;
  EXPECT_EQ(hii::Utf8(pages[0].title), hii::Utf8(kChinese[3]));
  EXPECT_EQ(hii::Utf8(s[0].prompt), hii::Utf8(kChinese[5]));
  EXPECT_EQ(hii::Utf8(s[0].value), "Micron_5300_MTFDDAK480TDS");
  EXPECT_EQ(hii::Utf8(s[1].prompt), hii::Utf8(kChinese[2]));
  EXPECT_EQ(hii::Utf8(s[1].value), "480.1 GB");
  EXPECT_EQ(hii::Utf8(s[3].value), "ST2000NM000A-2J2100");
  EXPECT_EQ(hii::Utf8(s[4].value), "2.0 TB");
}

}  // namespace
}  // namespace boardsim::testing
