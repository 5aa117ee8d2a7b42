// The capacity line of a port: decimal megabytes from the IDENTIFY sector count and logical
// sector size, shown in GB up to and including 1,000,000 MB and in TB above, with one
// truncated decimal.
#include "sata_page_fixture.h"

namespace boardsim::testing {
namespace {

struct CapacityCase {
  const char *name;
  uint64_t sectors;
  uint32_t sectorBytes;
  bool lba48;
  const char *text;
};

// Megabytes = ((sectors / 1000) * sector bytes) / 1000.
const CapacityCase kCapacities[] = {
    {"500GB", 976773168, 512, true, "500.1 GB"},             // 500,107 MB
    {"240GB", 468862128, 512, true, "240.0 GB"},             // 240,057 MB
    {"1TB", 1953525168, 512, true, "1.0 TB"},                // 1,000,204 MB
    {"2TBClass", 3750748848, 512, true, "1.9 TB"},           // 1,920,382 MB
    {"4TB", 7814037168, 512, true, "4.0 TB"},                // 4,000,786 MB
    {"4TBWith4KSectors", 976754646, 4096, true, "4.0 TB"},   // 4,000,784 MB
    {"Tiny", 999, 512, true, "0.0 GB"},                      // 0 MB
    {"ExactlyOneMillionMB", 1000000000, 1000, true, "1000.0 GB"},
    {"OneMillionAndOneMB", 1953127000, 512, true, "1.0 TB"},  // 1,000,001 MB
    {"JustBelowOneMillionMB", 1953124000, 512, true, "999.9 GB"},  // 999,999 MB
    {"1099MB", 2147000, 512, true, "1.0 GB"},
    {"28BitCount", 976773168, 512, false, "500.1 GB"},       // words 60-61 without lba48
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CapacityCase &c, std::ostream *os) { *os << c.name; }

class CapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityTest, ShowsCapacityInBothLanguages) {
  const CapacityCase &c = GetParam();
  std::string disk = "model = \"DISK-01\"\nsectors = " + std::to_string(c.sectors) +
                     "\nlogical_sector_bytes = " + std::to_string(c.sectorBytes) +
                     "\nlba48 = " + (c.lba48 ? "true" : "false");
  BootReport report = Boot(SataBoard(Disk(disk)));
  EXPECT_EQ(PageStrings(report, "en-US")[8], c.text);
  EXPECT_EQ(PageStrings(report, "zh-Hans")[8], c.text);
  auto lines = SataLines(report);
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("[UpdateSataVolume]VolumeString:") + c.text),
            lines.end());
}

INSTANTIATE_TEST_SUITE_P(Sata, CapacityTest, ::testing::ValuesIn(kCapacities),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SataCapacity, Lba48CountIsReadFromWords100To103EvenWhenWords60To61Differ) {
  // Word 83 bit 10 set: words 100-103 count; words 60-61 hold the 28-bit cap.
  BootReport report = Boot(SataBoard(Disk("model = \"BIG\"\nsectors = 7814037168")));
  EXPECT_EQ(PageStrings(report, "en-US")[8], "4.0 TB");
}

TEST(SataCapacity, PacketDeviceKeepsItsPlaceholderButGetsItsName) {
  BootReport report = Boot(SataBoard(Disk("model = \"DVD-ROM\"\natapi = true\nsectors = 976773168")));
  EXPECT_EQ(PageStrings(report, "en-US")[7], "DVD-ROM");
  EXPECT_EQ(PageStrings(report, "en-US")[8], "[None]");
  EXPECT_EQ(PageStrings(report, "zh-Hans")[8], NoneZh());
}

}  // namespace
}  // namespace boardsim::testing
