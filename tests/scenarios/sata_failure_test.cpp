// What the page driver says, and leaves, when a step fails: the messages in their order, the
// texts that still get written, and no pool block left behind.
#include "sata_page_fixture.h"

namespace boardsim::testing {
namespace sata_failure_test {
namespace {

const std::string kDisk = Disk("model = \"DISK-01\"\nsectors = 976773168");
const std::vector<std::string> kFound = {
    "[SataSetupCallback]DiskInfo->Interface:9E498932-4ABC-45AF-A34D-0247787BE7C6",
    "[IsSataDevicePath]DevicePathType:0x2",
    "[IsSataDevicePath]DevicePathSubType:0x1",
    "[IsSataDevicePath]DevicePathType:0x1",
    "[IsSataDevicePath]DevicePathSubType:0x12",
};

std::vector<std::string> Found(std::vector<std::string> more) {
  std::vector<std::string> lines = kFound;
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The driver's pool allocations while it publishes the page and describes one disk, in order.
enum Allocation { kHandleBlock, kPackageList, kDeviceName, kModelWork, kNameLanguages, kVolumeString, kTempString };

struct FailureCase {
  const char *name;
  std::string service;  // fails on the driver's call number `call` (0-based) of this service
  int call;
  std::string diskFail;  // or the disk's own failure
  std::vector<std::string> lines;
  bool published;
  const char *name7;
  const char *volume8;
};

const FailureCase kFailures[] = {
    {"HandleBlock", "AllocatePool", kHandleBlock, "",
     {"[InitSataHandle]Allocate mHandle failed!!!", "[SataSetupCallback]InitSataHandle failed!!! Status:Out of Resources"},
     false, "", ""},
    {"PackageListBuffer", "AllocatePool", kPackageList, "",
     {"[InitSataHandle]Add SataInfo HiiPackages failed!!!",
      "[SataSetupCallback]InitSataHandle failed!!! Status:Out of Resources"},
     false, "", ""},
    {"DatabaseRefuses", "NewPackageList", 0, "",
     {"[InitSataHandle]Add SataInfo HiiPackages failed!!!",
      "[SataSetupCallback]InitSataHandle failed!!! Status:Out of Resources"},
     false, "", ""},
    {"NoDiskHandles", "LocateHandleBuffer", 0, "", {"SataSetupCallback LocateHandleBuffer Status:Not Found"}, true,
     "[Not Installed]", "[None]"},
    {"DiskInfoCannotBeOpened", "", 0, "disk-info",
     {"[SataSetupCallback]HandleProtocol gEfiDiskInfoProtocolGuid failed!!! Status:Unsupported"}, true,
     "[Not Installed]", "[None]"},
    {"DevicePathCannotBeOpened", "", 0, "device-path",
     {kFound[0], "[SataSetupCallback]HandleProtocol gEfiDevicePathProtocolGuid failed!!! Status:Unsupported"}, true,
     "[Not Installed]", "[None]"},
    {"WhichIdeFails", "", 0, "which-ide", Found({}), true, "[Not Installed]", "[None]"},
    {"IdentifyFails", "", 0, "identify", Found({"[UpdateSataSetupInfo]IdeChannel:0"}), true, "[Not Installed]",
     "[None]"},
    {"DeviceNameBuffer", "AllocatePool", kDeviceName, "",
     Found({"[UpdateSataSetupInfo]IdeChannel:0", "[UpdateSataName]Allocate DeviceName failed!!!",
            "[UpdateSataVolume]VolumeString:500.1 GB"}),
     true, "[Not Installed]", "500.1 GB"},
    {"ModelWorkBuffer", "AllocatePool", kModelWork, "",
     Found({"[UpdateSataSetupInfo]IdeChannel:0", "[UpdateSataVolume]VolumeString:500.1 GB"}), true,
     "[Not Installed]", "500.1 GB"},
    {"VolumeStringBuffer", "AllocatePool", kVolumeString, "",
     Found({"[UpdateSataSetupInfo]IdeChannel:0", "[UpdateSataName]DeviceName:DISK-01",
            "[UpdateSataVolume]Allocate VolumeString failed!!!"}),
     true, "DISK-01", "[None]"},
    {"TempStringBuffer", "AllocatePool", kTempString, "",
     Found({"[UpdateSataSetupInfo]IdeChannel:0", "[UpdateSataName]DeviceName:DISK-01",
            "[ConvertVolumeUnit]Allocate TempString failed!!!",
            "[UpdateSataVolume]ConvertVolumeUnit failed!!! Status:Out of Resources"}),
     true, "DISK-01", "[None]"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, ReportsInOrderAndLeavesNothing) {
  const FailureCase &c = GetParam();
  std::string disk = kDisk + (c.diskFail.empty() ? "" : "fail = \"" + c.diskFail + "\"\n");
  std::string fail;
  if (!c.service.empty()) {
    // Find the call's number in an undisturbed boot, then fail exactly that one.
    auto calls = CallNumbers(Boot(SataBoard(disk)), c.service, "SataPortPageDxe");
    ASSERT_GT(calls.size(), size_t(c.call));
    fail = "[fail]\n" + c.service + " = [" + std::to_string(calls[size_t(c.call)]) + "]\n";
  }
  BootReport report = Boot(SataBoard(disk + fail));
  EXPECT_EQ(SataLines(report), c.lines);
  EXPECT_EQ(SataLists(report), c.published ? 1u : 0u);
  if (c.published) {
    EXPECT_EQ(PageStrings(report, "en-US")[7], c.name7);
    EXPECT_EQ(PageStrings(report, "en-US")[8], c.volume8);
  }
  for (const auto &block : report.pool.live) {
    // Only the page's own device-handle block may be held, and only while a page is published.
    EXPECT_TRUE(c.published && block.image == "SataPortPageDxe" && block.size == 8) << block.size;
  }
  EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sata, FailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SataEntryFailure, FailedCreateEventRunsTheCleanUpList) {
  BootReport report = Boot(SataBoard(kDisk + "[fail]\nCreateEvent = [1]\n", {.mainFormset = true}));
  EXPECT_EQ(Driver(report, "SataPortPageDxe").status, EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(SataLines(report).empty());
  EXPECT_EQ(SataLists(report), 0u);
  // The clean-up emptied the main-formset lists, freeing the platform's entries.
  EXPECT_EQ(Calls(report, "UninstallMultipleProtocolInterfaces").size(), 1u);
  EXPECT_TRUE(report.pool.live.empty());
  EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
}

TEST(SataEntryFailure, FailedRegistrationClosesTheEvent) {
  SataMachine sata(SataBoard(kDisk + "[fail]\nRegisterProtocolNotify = [1]\n"));
  EXPECT_EQ(sata.Start(), EFI_OUT_OF_RESOURCES);
  for (const auto &event : sata.machine->events.all()) {
    EXPECT_TRUE(event->creator != sata.image || event->closed) << "an event of the failed image is still open";
  }
  sata.EnterSetup();
  EXPECT_TRUE(sata.SataLists().empty());
  EXPECT_EQ(sata.Faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sata_failure_test
}  // namespace boardsim::testing
