// Package lists as the HII database takes them: every block kind decoded, canonical
// re-encoding, and malformed bytes refused without reading past them.
#include <gtest/gtest.h>

#include <functional>

#include "hii/package_list.h"
#include "hii_bytes.h"

namespace boardsim::hii::testing {
namespace {

// The valid list that the corruptions start from: a 20-byte list header, a 98-byte string package,
// a 45-byte forms package and the 4-byte end package, 167 bytes in all. The offsets below depend
// on this layout, so a change to the language, the strings or the opcodes can move them.
std::vector<uint8_t> ValidList() {
  auto strings = StringPackageBytes("en-US", Ucs2Blocks({u"English", u"Title", u"Prompt"}));
  auto forms = FormsPackageBytes(Concat({Op(EFI_IFR_FORM_SET_OP, true, Bytes().Guid(kListGuid).U16(2).U16(0).U8(0).data),
                                         Op(EFI_IFR_FORM_OP, true, Bytes().U16(1).U16(2).data),
                                         Op(EFI_IFR_TEXT_OP, false, Bytes().U16(3).U16(0).U16(0).data), End(), End()}));
  return PackageListBytes({strings, forms});
}

// Offsets inside ValidList(): the string package starts at 20, its blocks at 20 + 52.
constexpr size_t kStrings = 20;
// 52 is the 4-byte package header, 42 bytes of fixed fields, and "en-US" with its null.
constexpr size_t kBlocks = kStrings + 52;

// Copies through memcpy because the offsets need not be aligned. The value lands in host byte
// order, which has to be little-endian to match what Bytes writes.
void SetU32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
uint32_t GetU32(const std::vector<uint8_t> &bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

// Where the forms package of ValidList() starts.
size_t FormsAt(const std::vector<uint8_t> &bytes) { return kStrings + (GetU32(bytes, kStrings) & 0xFFFFFF); }

TEST(HiiPackageDecoding, ValidListDecodes) {
  PackageList list;
  DecodeError error;
  ASSERT_TRUE(DecodePackageList(ValidList(), list, error)) << error.text;
  ASSERT_EQ(list.packages.size(), 2u);
  EXPECT_EQ(list.Languages(), std::vector<std::string>{"en-US"});
  // The language is found whatever its case, and string IDs count from 1, so "Prompt" is 3.
  EXPECT_EQ(list.FindLanguage("EN-us")->strings.at(3).text, u"Prompt");
  ASSERT_EQ(list.packages[1].forms->roots.size(), 1u);
  // Opcodes nest by scope: the text sits in the form, the form in the formset, and the two END
  // opcodes close them without becoming roots of their own.
  EXPECT_EQ(list.packages[1].forms->roots[0].children[0].children[0].opcode, EFI_IFR_TEXT_OP);
  EXPECT_EQ(list.Export(), ValidList());
}

// One way to spoil a valid list. The name becomes part of the test's name, so it must be unique
// and hold only characters that googletest accepts there.
struct Corruption {
  const char *name;
  std::function<void(std::vector<uint8_t> &)> apply;
};

// A package header keeps its length in the low 24 bits and its type in the top byte, so 0x04000000
// leaves the string type in place while the length is changed. PackageBeyondList, for example,
// claims 167 bytes from offset 20, which would end at 187.
const Corruption kCorruptions[] = {
    {"ListLengthBeyondBuffer", [](auto &b) { SetU32(b, 16, uint32_t(b.size() + 1)); }},
    {"ZeroLengthPackage", [](auto &b) { SetU32(b, kStrings, 0x04000000); }},
    {"PackageBeyondList", [](auto &b) { SetU32(b, kStrings, 0x04000000 | uint32_t(b.size())); }},
    {"NoEndPackage",
     [](auto &b) {
       // Drops the 4-byte end package and then corrects the list length, so that the absent end
       // package is the only thing wrong.
       b.resize(b.size() - 4);
       SetU32(b, 16, uint32_t(b.size()));
     }},
    {"ReservedPackageType", [](auto &b) { b[kStrings + 3] = 0x03; }},
    {"StringHeaderTooSmall", [](auto &b) { SetU32(b, kStrings + 4, 40); }},
    {"StringInfoOutsidePackage", [](auto &b) { SetU32(b, kStrings + 8, 0x10000); }},
    {"LanguageNotTerminated", [](auto &b) { SetU32(b, kStrings + 4, 48); }},
    {"UnknownStringBlock", [](auto &b) { b[kBlocks] = 0x99; }},
    {"DuplicateOfUndefinedString", [](auto &b) { b[kBlocks] = EFI_HII_SIBT_DUPLICATE; b[kBlocks + 1] = 9; }},
    {"StringWithoutTerminator",
     [](auto &b) {
       // Cut the string package right inside its last string.
       size_t forms = FormsAt(b);
       // The last five bytes of the package are the final character of "Prompt", its 16-bit
       // terminator and the END block. Cutting them takes the package from 98 to 93 bytes.
       size_t cut = forms - 5;
       // The packages behind the cut are saved before the resize discards them, and are put back
       // right after it.
       std::vector<uint8_t> rest(b.begin() + long(forms), b.end());
       b.resize(cut);
       // Both lengths must follow the cut. Otherwise the decoder would fail on the package or list
       // bounds and never reach the unterminated string.
       SetU32(b, kStrings, uint32_t(cut - kStrings) | 0x04000000u);
       b.insert(b.end(), rest.begin(), rest.end());
       SetU32(b, 16, uint32_t(b.size()));
     }},
    {"ExtendedBlockBeyondPackage",
     [](auto &b) {
       // After the block type and the subtype comes a 16-bit length, here 0x7FFF or 32767 bytes,
       // far beyond the 98 of the package.
       b[kBlocks] = EFI_HII_SIBT_EXT2;
       b[kBlocks + 2] = 0xFF;
       b[kBlocks + 3] = 0x7F;
     }},
    {"OpcodeLengthZero", [](auto &b) { b[FormsAt(b) + 4 + 1] = 0x80; }},
    {"OpcodeLengthOne", [](auto &b) { b[FormsAt(b) + 4 + 1] = 0x81; }},
    {"OpcodeBeyondPackage", [](auto &b) { b[FormsAt(b) + 4 + 1] = 0xFF; }},
    {"FormsetClaimsMoreClassGuids", [](auto &b) { b[FormsAt(b) + 4 + 22] = 2; }},
    {"TextShorterThanItsFields",
     [](auto &b) {
       // The text opcode claims 6 bytes; its last two become an END with nothing open... of its
       // own: the check on the text's length must come first.
       size_t text = FormsAt(b) + 4 + 23 + 6;
       // A text opcode is a 2-byte header and three 16-bit fields, 8 bytes in all, so 6 leaves its
       // last field outside. It is reached by passing the 4-byte package header, the 23-byte
       // formset and the 6-byte form.
       b[text + 1] = 6;
     }},
    {"EndWithoutScope",
     [](auto &b) {
       size_t formset = FormsAt(b) + 4;
       b[formset + 1] &= 0x7F;  // the formset no longer opens a scope: one END too many
     }},
    {"ScopeLeftOpen",
     [](auto &b) {
       size_t text = FormsAt(b) + 4 + 23 + 6;
       b[text + 1] |= 0x80;  // the text opens a scope the two ENDs cannot all close
     }},
};

class CorruptListTest : public ::testing::TestWithParam<Corruption> {};

// Each case spoils its own fresh list. The refusal must carry a text and must not be marked
// unsupported, which is kept for well-formed data that the decoder does not handle.
TEST_P(CorruptListTest, IsRefusedAsMalformed) {
  std::vector<uint8_t> bytes = ValidList();
  GetParam().apply(bytes);
  PackageList list;
  DecodeError error;
  EXPECT_FALSE(DecodePackageList(bytes, list, error));
  EXPECT_FALSE(error.unsupported);
  EXPECT_FALSE(error.text.empty());
}

// googletest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Corruption &c, std::ostream *os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Hii, CorruptListTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto &info) { return std::string(info.param.name); });

// Blocks do not store their IDs; the decoder counts them from 1, so one miscounted block would
// shift every string after it. For example, SKIP2 at 8 passes over 300 IDs and the next string is
// 308.
TEST(HiiPackageDecoding, EveryStringBlockKind) {
  Bytes blocks;
  blocks.U8(EFI_HII_SIBT_STRING_UCS2).Ucs2(u"one");                          // 1
  blocks.U8(EFI_HII_SIBT_SKIP1).U8(2);                                       // 2, 3 skipped
  blocks.U8(EFI_HII_SIBT_STRINGS_UCS2).U16(2).Ucs2(u"four").Ucs2(u"five");   // 4, 5
  blocks.U8(EFI_HII_SIBT_DUPLICATE).U16(4);                                  // 6 = 4
  // The length of 8 covers the whole block, its 4-byte header included. The block uses up no ID,
  // so the next string is 7.
  blocks.U8(EFI_HII_SIBT_EXT2).U8(EFI_HII_SIBT_FONT).U16(8).U8(1).U16(19).U8(0);  // a font, no ID
  blocks.U8(EFI_HII_SIBT_STRING_UCS2_FONT).U8(1).Ucs2(u"seven");             // 7 in font 1
  blocks.U8(EFI_HII_SIBT_SKIP2).U16(300);                                    // 8..307 skipped
  blocks.U8(EFI_HII_SIBT_STRING_SCSU).Ascii("scsu \xE9");                    // 308, Latin-1 byte
  blocks.U8(EFI_HII_SIBT_STRINGS_SCSU_FONT).U8(1).U16(1).Ascii("last");     // 309
  blocks.U8(EFI_HII_SIBT_END);
  auto package = StringPackageBytes("fr-FR;fr-CA", blocks.data);

  StringPackage decoded;
  DecodeError error;
  ASSERT_TRUE(DecodeStringPackage(package, decoded, error)) << error.text;
  std::map<uint16_t, std::u16string> texts;
  // The whole map is compared, so a skipped ID that turned up as an empty string would fail as
  // well.
  for (const auto &[id, entry] : decoded.strings) texts[id] = entry.text;
  EXPECT_EQ(texts, (std::map<uint16_t, std::u16string>{{1, u"one"}, {4, u"four"}, {5, u"five"}, {6, u"four"},
                                                       {7, u"seven"}, {308, u"scsu \u00E9"}, {309, u"last"}}));
  EXPECT_TRUE(decoded.strings.at(7).hasFont);
  EXPECT_EQ(decoded.extendedBlocks.size(), 1u);
  EXPECT_EQ(decoded.PrimaryLanguage(), "fr-FR");
  EXPECT_EQ(decoded.SecondaryLanguages(), "fr-CA");

  // Canonical form: same strings, skips where IDs are missing, the font block kept.
  StringPackage again;
  ASSERT_TRUE(DecodeStringPackage(EncodeStringPackage(decoded), again, error)) << error.text;
  EXPECT_EQ(again.strings.size(), decoded.strings.size());
  for (const auto &[id, entry] : decoded.strings) EXPECT_EQ(again.strings.at(id).text, entry.text) << id;
  EXPECT_EQ(again.extendedBlocks, decoded.extendedBlocks);
  // The length a string change is checked against is the encoding's own, skips, duplicates,
  // font and extended blocks included.
  EXPECT_EQ(EncodedSize(decoded), EncodeStringPackage(decoded).size());
}

// A refusal of the other kind: DecodeStringPackage still returns false, but sets unsupported so
// that a caller can tell it from corrupt data.
TEST(HiiPackageDecoding, ScsuWithWindowTagsIsUnsupportedNotMalformed) {
  Bytes blocks;
  blocks.U8(EFI_HII_SIBT_STRING_SCSU).U8(0x0F).U8(0x4E).U8(0);
  blocks.U8(EFI_HII_SIBT_END);
  StringPackage decoded;
  DecodeError error;
  EXPECT_FALSE(DecodeStringPackage(StringPackageBytes("zh-Hans", blocks.data), decoded, error));
  EXPECT_TRUE(error.unsupported);
}

// The package comes back unchanged because it is already canonical: plain UCS-2 blocks, with no
// gap in the IDs. The empty string in the middle must keep its ID 2, or "SATA" would move.
TEST(HiiPackageDecoding, UcsTwoPackageFromIdOneComesBackByteForByte) {
  auto package = StringPackageBytes("zh-Hans", Ucs2Blocks({u"\uFFF1\u4E2D\u6587\uFFF0", u"", u"SATA"}));
  StringPackage decoded;
  DecodeError error;
  ASSERT_TRUE(DecodeStringPackage(package, decoded, error));
  EXPECT_EQ(EncodeStringPackage(decoded), package);
  decoded.strings[2].text = u"DISK-01";
  auto changed = EncodeStringPackage(decoded);
  // The empty string already had its terminator, so the change adds just seven characters of two
  // bytes each.
  EXPECT_EQ(changed.size(), package.size() + 14);
  ASSERT_TRUE(DecodeStringPackage(changed, decoded, error));
  EXPECT_EQ(decoded.strings.at(2).text, u"DISK-01");
  EXPECT_EQ(decoded.strings.at(3).text, u"SATA");
}

}  // namespace
}  // namespace boardsim::hii::testing
