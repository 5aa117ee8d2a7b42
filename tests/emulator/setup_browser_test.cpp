// The browser's reading of a formset: which statements show, which are grayed out, and the
// values of questions, all from the varstore as the variable store holds it.
#include <gtest/gtest.h>

#include "hii/presentation/page_text.h"
#include "hii/presentation/setup_browser.h"
#include "hii_bytes.h"

namespace boardsim::hii::testing {
namespace {

constexpr uint16_t kStore = 0x20;

// A question header: prompt, help, question ID, varstore, offset, flags.
Bytes Question(uint16_t prompt, uint16_t id, uint16_t offset) {
  Bytes b;
  b.U16(prompt).U16(0).U16(id).U16(kStore).U16(offset).U8(0);
  return b;
}

std::vector<uint8_t> Text(uint16_t prompt, uint16_t value) {
  return Op(EFI_IFR_TEXT_OP, false, Bytes().U16(prompt).U16(0).U16(value).data);
}

std::vector<uint8_t> EqIdVal(uint16_t question, uint16_t value) {
  return Op(EFI_IFR_EQ_ID_VAL_OP, false, Bytes().U16(question).U16(value).data);
}

// Strings: 1 title, 2 "Shown", 3 "Suppressed", 4 "Grayed", 5 "Nested", 6 "Level", 7 "Mode",
// 8 "Fast", 9 "Slow", 10 "Enabled", 11 "Listed", 12 value text.
std::vector<uint8_t> Strings() {
  return StringPackageBytes("en-US", Ucs2Blocks({u"Title", u"Shown", u"Suppressed", u"Grayed", u"Nested", u"Level",
                                                 u"Mode", u"Fast", u"Slow", u"Enabled", u"Listed", u"value"}));
}

// Storage "Cfg": byte 0 level (numeric, default 7), byte 1 mode (one-of 1 fast / 2 slow),
// byte 2 enabled (checkbox).
std::vector<uint8_t> Forms() {
  Bytes store;
  store.U16(kStore).Guid(kStoreGuid).U32(7).U16(3).Ascii("Cfg");
  auto numeric = Concat({Op(EFI_IFR_NUMERIC_OP, true,
                            Question(6, 1, 0).U8(EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC).U8(0).U8(99).U8(1).data),
                         Op(EFI_IFR_DEFAULT_OP, false, Bytes().U16(0).U8(EFI_IFR_TYPE_NUM_SIZE_8).U8(7).data), End()});
  auto oneOf = Concat({Op(EFI_IFR_ONE_OF_OP, true, Question(7, 2, 1).U8(EFI_IFR_NUMERIC_SIZE_1).U8(1).U8(2).U8(1).data),
                       Op(EFI_IFR_ONE_OF_OPTION_OP, false, Bytes().U16(8).U8(0).U8(EFI_IFR_TYPE_NUM_SIZE_8).U8(1).data),
                       Op(EFI_IFR_ONE_OF_OPTION_OP, false, Bytes().U16(9).U8(0).U8(EFI_IFR_TYPE_NUM_SIZE_8).U8(2).data),
                       End()});
  auto checkbox = Op(EFI_IFR_CHECKBOX_OP, false, Question(10, 3, 2).U8(0).data);
  return FormsPackageBytes(Concat({
      Op(EFI_IFR_FORM_SET_OP, true, Bytes().Guid(kListGuid).U16(1).U16(0).U8(0).data),
      Op(EFI_IFR_VARSTORE_EFI_OP, false, store.data),
      Op(EFI_IFR_FORM_OP, true, Bytes().U16(1).U16(1).data),
      Text(2, 12),
      numeric, oneOf, checkbox,
      // Suppressed while level is 5.
      Op(EFI_IFR_SUPPRESS_IF_OP, true), EqIdVal(1, 5), Text(3, 12), End(),
      // Grayed unless the checkbox is set.
      Op(EFI_IFR_GRAY_OUT_IF_OP, true), Op(EFI_IFR_QUESTION_REF1_OP, false, Bytes().U16(3).data),
      Op(EFI_IFR_NOT_OP, false), Text(4, 12),
      // Inside the gray-out, hidden when mode is slow and level above 10.
      Op(EFI_IFR_DISABLE_IF_OP, true), EqIdVal(2, 2), Op(EFI_IFR_QUESTION_REF1_OP, false, Bytes().U16(1).data),
      Op(EFI_IFR_UINT8_OP, false, Bytes().U8(10).data), Op(EFI_IFR_GREATER_THAN_OP, false), Op(EFI_IFR_AND_OP, false),
      Text(5, 12), End(),
      End(),
      // Shown only for levels 1, 2 or 3.
      Op(EFI_IFR_SUPPRESS_IF_OP, true), Op(EFI_IFR_EQ_ID_VAL_LIST_OP, false, Bytes().U16(1).U16(3).U16(1).U16(2).U16(3).data),
      Op(EFI_IFR_NOT_OP, false), Text(11, 12), End(),
      End(), End()}));
}

struct Row {
  std::string prompt, value;
  bool grayed;
  bool operator==(const Row &) const = default;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.prompt << "=" << row.value << (row.grayed ? " (grayed)" : ""); }

std::vector<Row> Browse(std::optional<std::vector<uint8_t>> storage) {
  PackageList list;
  DecodeError error;
  EXPECT_TRUE(DecodePackageList(PackageListBytes({Strings(), Forms()}), list, error)) << error.text;
  VariableStore variables;
  if (storage) variables.Put({u"Cfg", kStoreGuid, 3, *storage});
  auto pages = BrowseFormsets(list, "en-US", ReadVariablesFrom(variables));
  EXPECT_EQ(pages.size(), 1u);
  std::vector<Row> rows;
  for (const auto &s : pages.at(0).statements) rows.push_back({Utf8(s.prompt), Utf8(s.value), s.grayed});
  return rows;
}

struct BrowseCase {
  const char *name;
  std::optional<std::vector<uint8_t>> storage;
  std::vector<Row> rows;
};

void PrintTo(const BrowseCase &c, std::ostream *os) { *os << c.name; }

const BrowseCase kCases[] = {
    {"EverythingOn",
     std::vector<uint8_t>{2, 1, 1},
     {{"Shown", "value", false}, {"Level", "2", false}, {"Mode", "Fast", false}, {"Enabled", "[X]", false},
      {"Suppressed", "value", false}, {"Grayed", "value", false}, {"Nested", "value", false}, {"Listed", "value", false}}},
    {"LevelFiveSuppresses",
     std::vector<uint8_t>{5, 1, 1},
     {{"Shown", "value", false}, {"Level", "5", false}, {"Mode", "Fast", false}, {"Enabled", "[X]", false},
      {"Grayed", "value", false}, {"Nested", "value", false}}},
    {"CheckboxOffGraysOut",
     std::vector<uint8_t>{3, 2, 0},
     {{"Shown", "value", false}, {"Level", "3", false}, {"Mode", "Slow", false}, {"Enabled", "[ ]", false},
      {"Suppressed", "value", false}, {"Grayed", "value", true}, {"Nested", "value", true}, {"Listed", "value", false}}},
    {"SlowAndHighDisablesNested",
     std::vector<uint8_t>{11, 2, 1},
     {{"Shown", "value", false}, {"Level", "11", false}, {"Mode", "Slow", false}, {"Enabled", "[X]", false},
      {"Suppressed", "value", false}, {"Grayed", "value", false}}},
    // Without storage the numeric takes its default (7) and the checkbox its flag (off); the
    // one-of has no default, so conditions on it cannot be decided and hold as false.
    {"NoStorageUsesDefaults",
     std::nullopt,
     {{"Shown", "value", false}, {"Level", "7", false}, {"Mode", "", false}, {"Enabled", "[ ]", false},
      {"Suppressed", "value", false}, {"Grayed", "value", true}, {"Nested", "value", true}}},
    // Storage too short for a question counts as unreadable for that question alone.
    {"ShortStorage",
     std::vector<uint8_t>{1},
     {{"Shown", "value", false}, {"Level", "1", false}, {"Mode", "", false}, {"Enabled", "[ ]", false},
      {"Suppressed", "value", false}, {"Grayed", "value", true}, {"Nested", "value", true}, {"Listed", "value", false}}},
};

class BrowseTest : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(BrowseTest, ShowsWhatTheConditionsAllow) { EXPECT_EQ(Browse(GetParam().storage), GetParam().rows); }

INSTANTIATE_TEST_SUITE_P(Hii, BrowseTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SetupBrowser, MissingLanguageFallsBackToTheFirstOne) {
  PackageList list;
  DecodeError error;
  ASSERT_TRUE(DecodePackageList(PackageListBytes({Strings(), Forms()}), list, error));
  VariableStore variables;
  auto pages = BrowseFormsets(list, "de-DE", ReadVariablesFrom(variables));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].language, "en-US");
  EXPECT_EQ(pages[0].title, u"Title");
}

}  // namespace
}  // namespace boardsim::hii::testing
