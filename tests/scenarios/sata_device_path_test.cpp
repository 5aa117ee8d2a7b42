// Which disks the page takes: AHCI disk-info instances whose device path has a hardware node
// directly followed by a node of the SATA sub-type, with the walk's type and sub-type lines.
#include "sata_page_fixture.h"

namespace boardsim::testing {
namespace {

constexpr const char *kAhci = "[SataSetupCallback]DiskInfo->Interface:9E498932-4ABC-45AF-A34D-0247787BE7C6";

std::vector<std::string> Walk(std::vector<std::pair<const char *, const char *>> steps) {
  std::vector<std::string> lines;
  for (auto [type, subtype] : steps) {
    lines.push_back(std::string("[IsSataDevicePath]DevicePathType:0x") + type);
    lines.push_back(std::string("[IsSataDevicePath]DevicePathSubType:0x") + subtype);
  }
  return lines;
}

struct PathCase {
  const char *name;
  const char *interface;
  const char *devicePath;  // TOML value
  const char *interfaceLine;
  std::vector<std::string> walk;
  bool accepted;
};

const PathCase kPaths[] = {
    {"RootBridgePciSata", "ahci", "\"pci-sata\"", kAhci, Walk({{"2", "1"}, {"1", "12"}}), true},
    {"SataAfterMessagingNode", "ahci", "\"messaging-sata\"", kAhci, Walk({{"2", "1"}, {"1", "5"}, {"3", "12"}, {"3", "FF"}}),
     false},
    {"NoSataNode", "ahci", "\"no-sata\"", kAhci, Walk({{"2", "1"}, {"1", "1"}, {"3", "FF"}}), false},
    {"EndNodeOnly", "ahci", "\"end-only\"", kAhci, {}, false},
    {"HardwareThenSata", "ahci", "[[1, 1], [3, 0x12], [0x7F, 0xFF]]", kAhci, Walk({{"1", "12"}}), true},
    // Only the sub-type of the following node counts, not its type.
    {"SataSubtypeOfAnotherType", "ahci", "[[1, 1], [4, 0x12], [0x7F, 0xFF]]", kAhci, Walk({{"1", "12"}}), true},
    // An end-of-instance node does not end the walk.
    {"PastEndOfInstance", "ahci", "[[2, 1], [0x7F, 0x01], [1, 1], [3, 0x12], [0x7F, 0xFF]]", kAhci,
     Walk({{"2", "1"}, {"7F", "1"}, {"1", "12"}}), true},
    {"SataFirstIsNotEnough", "ahci", "[[3, 0x12], [1, 1], [0x7F, 0xFF]]", kAhci, Walk({{"3", "1"}, {"1", "FF"}}),
     false},
    {"IdeInterface", "ide", "\"pci-sata\"",
     "[SataSetupCallback]DiskInfo->Interface:5E948FE3-26D3-42B5-AF17-610287188DEC", {}, false},
    {"ScsiInterface", "scsi", "\"pci-sata\"",
     "[SataSetupCallback]DiskInfo->Interface:08F74BAA-EA36-41D9-9521-21A70F8780BC", {}, false},
    {"UsbInterface", "usb", "\"pci-sata\"",
     "[SataSetupCallback]DiskInfo->Interface:CB871572-C11A-47B5-B492-675EAFA77727", {}, false},
    {"NvmeInterface", "nvme", "\"pci-sata\"",
     "[SataSetupCallback]DiskInfo->Interface:3AB14680-5D3F-4A4D-BCDC-CC380018C7F7", {}, false},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class DevicePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePathTest, WalksAndDecides) {
  const PathCase &c = GetParam();
  BootReport report = Boot(SataBoard(Disk(std::string("model = \"DISK-01\"\nsectors = 976773168\ninterface = \"") +
                                          c.interface + "\"\ndevice_path = " + c.devicePath)));
  std::vector<std::string> expected{c.interfaceLine};
  expected.insert(expected.end(), c.walk.begin(), c.walk.end());
  if (c.accepted) {
    expected.insert(expected.end(), {"[UpdateSataSetupInfo]IdeChannel:0", "[UpdateSataName]DeviceName:DISK-01",
                                     "[UpdateSataVolume]VolumeString:500.1 GB"});
  }
  EXPECT_EQ(SataLines(report), expected);
  EXPECT_EQ(PageStrings(report, "en-US")[7], c.accepted ? "DISK-01" : "[Not Installed]");
}

INSTANTIATE_TEST_SUITE_P(Sata, DevicePathTest, ::testing::ValuesIn(kPaths),
                         [](const auto &info) { return std::string(info.param.name); });

// A node shorter than its own header cannot be stepped over: the walk stops there as at the
// end of the path, instead of looping on a zero-length node or reading past the path.
struct ShortNodeCase {
  const char *name;
  uint8_t length;
};

void PrintTo(const ShortNodeCase &c, std::ostream *os) { *os << c.name; }

class ShortNodeTest : public ::testing::TestWithParam<ShortNodeCase> {};

TEST_P(ShortNodeTest, EndsTheWalk) {
  SataMachine sata(SataBoard(Disk("model = \"DISK-01\"\nsectors = 976773168\ndevice_path = [[2, 1], [1, 1], [3, 0x12], [0x7F, 0xFF]]")));
  // Make the PCI node (bytes 12-17) claim a length below its header.
  std::span<uint8_t> path = sata.machine->platform.disks.at(0)->devicePath;
  ASSERT_EQ(path[12], 0x01);
  path[14] = GetParam().length;
  path[15] = 0;
  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  sata.EnterSetup();
  auto lines = ConsoleLines(sata.state.console);
  std::vector<std::string> walk;
  for (const auto &line : lines) {
    if (line.rfind("[IsSataDevicePath]", 0) == 0) walk.push_back(line);
  }
  // The root bridge node is read, then the walk meets the short node and stops.
  EXPECT_EQ(walk, Walk({{"2", "1"}}));
  EXPECT_EQ(sata.Strings("en-US")[7], "[Not Installed]");
}

INSTANTIATE_TEST_SUITE_P(Sata, ShortNodeTest,
                         ::testing::Values(ShortNodeCase{"ZeroLength", 0}, ShortNodeCase{"TwoBytes", 2},
                                           ShortNodeCase{"ThreeBytes", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// Only the SATA node's type and sub-type bytes are compared and the walk ends on it, so its
// length does not matter.
TEST(SataDevicePath, ShortSataNodeAfterHardwareNodeIsTaken) {
  SataMachine sata(SataBoard(Disk("model = \"DISK-01\"\nsectors = 976773168\ndevice_path = [[1, 1], [3, 0x12], [0x7F, 0xFF]]")));
  std::span<uint8_t> path = sata.machine->platform.disks.at(0)->devicePath;
  ASSERT_EQ(path[6], 0x03);
  path[8] = 0;  // the SATA node's length
  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  sata.EnterSetup();
  EXPECT_EQ(sata.Strings("en-US")[7], "DISK-01");
  EXPECT_EQ(sata.Faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace boardsim::testing
