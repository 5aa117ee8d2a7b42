// Which page line a disk lands on: its IdeChannel, crossed over on boards without the board
// signature (except types 0x50 and 0x51), and every disk on port 0 on board type 0x21.
#include "sata_page_fixture.h"

namespace boardsim::testing {
namespace {

struct MappingCase {
  bool signature;
  unsigned boardType;
  unsigned channel;
  int port;  // -1: on no line of the page
};

const MappingCase kMappings[] = {
    {false, 0x50, 0, 0}, {false, 0x50, 1, 1}, {false, 0x50, 2, 1}, {false, 0x51, 0, 0},
    {false, 0x51, 1, 1}, {false, 0x51, 3, 1}, {false, 0x21, 0, 0}, {false, 0x21, 1, 0},
    {false, 0x21, 2, 0}, {false, 0x13, 0, 1}, {false, 0x13, 1, 0}, {false, 0x13, 2, 0},
    {true, 0x21, 0, 0},  {true, 0x21, 1, 0},  {true, 0x21, 2, 0},  {true, 0x13, 0, 0},
    {true, 0x13, 1, 1},  {true, 0x13, 2, -1}, {true, 0x50, 1, 1},  {true, 0x13, 7, -1},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MappingCase &c, std::ostream *os) {
  *os << (c.signature ? "signed" : "unsigned") << " type " << c.boardType << " channel " << c.channel;
}

class PortMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PortMappingTest, DiskLandsOnItsLine) {
  const MappingCase &c = GetParam();
  BootReport report = Boot(SataBoard(
      Disk("model = \"DISK-01\"\nsectors = 976773168\nchannel = " + std::to_string(c.channel)),
      {.boardType = c.boardType, .signature = c.signature}));
  auto strings = PageStrings(report, "en-US");
  EXPECT_EQ(strings[7], c.port == 0 ? "DISK-01" : "[Not Installed]");
  EXPECT_EQ(strings[8], c.port == 0 ? "500.1 GB" : "[None]");
  EXPECT_EQ(strings[10], c.port == 1 ? "DISK-01" : "[Not Installed]");
  EXPECT_EQ(strings[11], c.port == 1 ? "500.1 GB" : "[None]");
  // The channel is reported as read, before any mapping.
  auto lines = SataLines(report);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[UpdateSataSetupInfo]IdeChannel:" + std::to_string(c.channel)),
            lines.end());
}

INSTANTIATE_TEST_SUITE_P(Sata, PortMappingTest, ::testing::ValuesIn(kMappings), [](const auto &info) {
  const MappingCase &c = info.param;
  char name[64];
  std::snprintf(name, sizeof(name), "%s_Type%02X_Channel%u", c.signature ? "Signed" : "Unsigned", c.boardType,
                c.channel);
  return std::string(name);
});

TEST(SataPortMapping, LastDiskOnAPortWins) {
  // Board type 0x21 puts both disks on port 0; the second one processed decides its texts.
  BootReport report = Boot(SataBoard(Disk("model = \"FIRST\"\nsectors = 976773168\nchannel = 0") +
                                         Disk("model = \"SECOND\"\nsectors = 1953525168\nchannel = 1"),
                                     {.boardType = 0x21}));
  auto strings = PageStrings(report, "en-US");
  EXPECT_EQ(strings[7], "SECOND");
  EXPECT_EQ(strings[8], "1.0 TB");
  EXPECT_EQ(strings[10], "[Not Installed]");
  EXPECT_EQ(strings[11], "[None]");
}

TEST(SataPortMapping, TwoDisksAreUpdatedInHandleOrder) {
  BootReport report = Boot(SataBoard(Disk("model = \"B-DISK\"\nsectors = 976773168\nchannel = 1") +
                                     Disk("model = \"A-DISK\"\nsectors = 468862128\nchannel = 0")));
  auto strings = PageStrings(report, "zh-Hans");
  EXPECT_EQ(strings[7], "A-DISK");
  EXPECT_EQ(strings[8], "240.0 GB");
  EXPECT_EQ(strings[10], "B-DISK");
  EXPECT_EQ(strings[11], "500.1 GB");
  std::vector<std::string> names;
  for (const auto &line : SataLines(report)) {
    if (line.rfind("[UpdateSataName]", 0) == 0) names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"[UpdateSataName]DeviceName:B-DISK", "[UpdateSataName]DeviceName:A-DISK"}));
}

}  // namespace
}  // namespace boardsim::testing
