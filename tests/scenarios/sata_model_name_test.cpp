// The model-name line of a port: the 40 IDENTIFY model characters put back in reading order,
// cut at a zero byte, and stripped of surrounding spaces (only U+0020, and not when the name is
// nothing but spaces).
#include "sata_page_fixture.h"

namespace boardsim::testing {
namespace {

// Raw IDENTIFY data of an LBA48 disk of 976773168 sectors (500.1 GB) whose model field holds
// the 40 characters `model` (in reading order, NULs allowed), two a word, first in the high byte.
std::string IdentifyHex(const std::string &model) {
  std::array<uint8_t, 512> bytes{};
  auto word = [&](size_t index, uint16_t value) {
    bytes[2 * index] = uint8_t(value);
    bytes[2 * index + 1] = uint8_t(value >> 8);
  };
  word(83, 0x4400);
  uint64_t sectors = 976773168;
  for (size_t i = 0; i < 4; i++) word(100 + i, uint16_t(sectors >> (16 * i)));
  for (size_t i = 0; i < 20; i++) {
    word(27 + i, uint16_t((uint8_t(model.at(2 * i)) << 8) | uint8_t(model.at(2 * i + 1))));
  }
  std::string hex;
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    hex += pair;
  }
  return hex;
}

std::string Padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

struct NameCase {
  const char *name;
  std::string model;  // 40 characters
  std::string shown;
};

const NameCase kNames[] = {
    {"TrailingPadding", Padded("DISK-01"), "DISK-01"},
    {"LeadingAndTrailingSpaces", Padded("  DISK-01"), "DISK-01"},
    {"AllSpacesStayAllSpaces", std::string(40, ' '), std::string(40, ' ')},
    {"EmptyModelIsEmptyText", std::string(40, '\0'), ""},
    {"InnerSpacesKept", Padded("  MY  DISK"), "MY  DISK"},
    {"TabIsNotASpace", Padded("\tDISK "), "\tDISK"},
    {"FullFortyCharacters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"},
    // A zero byte ends the swapping at its pair, which stays in IDENTIFY byte order, and the
    // name ends at the zero as it lies there: a zero first in its pair still shows the
    // character after it, a zero second in its pair loses the one before it.
    {"ZeroFirstInItsPair", Padded(std::string("ABCD\0FGH", 8)), "ABCDF"},
    {"ZeroSecondInItsPair", Padded(std::string("ABCDE\0GH", 8)), "ABCD"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class ModelNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ModelNameTest, ShowsCleanedName) {
  const NameCase &c = GetParam();
  BootReport report = Boot(SataBoard(Disk("identify = \"" + IdentifyHex(c.model) + "\"")));
  EXPECT_EQ(PageStrings(report, "en-US")[7], c.shown);
  EXPECT_EQ(PageStrings(report, "zh-Hans")[7], c.shown);
  EXPECT_EQ(PageStrings(report, "en-US")[8], "500.1 GB");
  auto lines = SataLines(report);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[UpdateSataName]DeviceName:" + c.shown), lines.end());
}

INSTANTIATE_TEST_SUITE_P(Sata, ModelNameTest, ::testing::ValuesIn(kNames),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SataModelName, BoardModelFieldIsPaddedLikeIdentify) {
  BootReport report = Boot(SataBoard(Disk("model = \"Micron_5300_MTFDDAK480TDS\"\nsectors = 937703088")));
  EXPECT_EQ(PageStrings(report, "en-US")[7], "Micron_5300_MTFDDAK480TDS");
  EXPECT_EQ(PageStrings(report, "en-US")[8], "480.1 GB");
}

}  // namespace
}  // namespace boardsim::testing
