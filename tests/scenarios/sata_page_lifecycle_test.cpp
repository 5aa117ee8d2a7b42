// The page driver's life: idle on board type 5, one page per setup entry, the main-formset
// library's trigger and clean-up, and unload taking everything down.
#include "sata_page_fixture.h"

#include "devices/disk_device.h"
#include "platform/main_formset.h"

namespace boardsim::testing {
namespace {

// Both sizes are counts of 512-byte sectors: 976773168 * 512 is about 500.1 * 10^9 bytes, shown as
// "500.1 GB", and 1953525168 * 512 is shown as "1.0 TB". Channels 0 and 1 put the disks on
// different lines of the page on the default board type.
const std::string kTwoDisks = Disk("model = \"DISK-A\"\nsectors = 976773168\nchannel = 0") +
                              Disk("model = \"DISK-B\"\nsectors = 1953525168\nchannel = 1");

size_t LinesStartingWith(const BootReport &report, const std::string &prefix) {
  size_t count = 0;
  // A comparison adds 0 or 1, and rfind limited to position 0 matches only at the start of the
  // line.
  for (const auto &line : SataLines(report)) count += line.rfind(prefix, 0) == 0;
  return count;
}

// String IDs 7 and 8 carry model and size for the first port, 10 and 11 for the second. Models and
// sizes read the same in both languages, unlike the placeholders. The strings can still be read
// although the driver was unloaded, because the report holds the package lists as they stood
// before the unload.
TEST(SataLifecycle, DefaultBoardShowsBothDisksInBothLanguages) {
  BootReport report = Boot(DefaultBoardText());
  for (const char *language : {"en-US", "zh-Hans"}) {
    auto strings = PageStrings(report, language);
    EXPECT_EQ(strings[7], "Micron_5300_MTFDDAK480TDS") << language;
    EXPECT_EQ(strings[8], "480.1 GB") << language;
    EXPECT_EQ(strings[10], "ST2000NM000A-2J2100") << language;
    EXPECT_EQ(strings[11], "2.0 TB") << language;
  }
  EXPECT_TRUE(Driver(report, "SataPortPageDxe").unloaded);
  EXPECT_TRUE(report.pool.live.empty());
  EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
}

// Setup is entered once here by default, so the missing page comes from the board type and not
// from a missing trigger. The driver still returns success and stays loaded, which is why its
// unload has work to do.
TEST(SataLifecycle, IdleOnBoardTypeFiveButCleansUpAtUnload) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.boardType = 5, .mainFormset = true, .unload = "SataPortPageDxe"}));
  EXPECT_EQ(Driver(report, "SataPortPageDxe").status, EFI_SUCCESS);
  EXPECT_TRUE(CallNumbers(report, "CreateEvent", "SataPortPageDxe").empty());
  EXPECT_EQ(SataLists(report), 0u);
  EXPECT_TRUE(SataLines(report).empty());
  EXPECT_TRUE(Driver(report, "SataPortPageDxe").unloaded);
  // The clean-up list still ran: the main-formset lists were emptied.
  EXPECT_EQ(CallNumbers(report, "UninstallMultipleProtocolInterfaces", "SataPortPageDxe").size(), 1u);
  EXPECT_TRUE(report.pool.live.empty());
}

TEST(SataLifecycle, SetupNeverEnteredPublishesNothing) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.enter = 0}));
  EXPECT_EQ(SataLists(report), 0u);
  EXPECT_TRUE(report.hii.taken);
  EXPECT_TRUE(SataLines(report).empty());
}

// The counts follow from three entries without an unload: 3 scans * 2 disks give six name lines,
// and 3 pages less the one that stays give two removals. The last page keeps its block, so exactly
// one 8-byte allocation is still live.
TEST(SataLifecycle, EveryEntryLeavesExactlyOnePage) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.enter = 3}));
  EXPECT_EQ(SataLists(report), 1u);
  EXPECT_EQ(LinesStartingWith(report, "[UpdateSataName]"), 6u);  // two disks, three scans
  EXPECT_EQ(PageStrings(report, "en-US")[10], "DISK-B");
  // The earlier pages and their device-handle blocks went when the next entry came.
  EXPECT_EQ(CallNumbers(report, "RemovePackageList", "SataPortPageDxe").size(), 2u);
  ASSERT_EQ(report.pool.live.size(), 1u);
  EXPECT_EQ(report.pool.live[0].size, 8u);
  EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
}

// Two removals again, but for different reasons: the second entry replaces the first page, and the
// unload takes down the second. The pool is therefore empty here, where the test above keeps one
// block.
TEST(SataLifecycle, UnloadRemovesThePageAndFreesItsBlock) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.enter = 2, .unload = "SataPortPageDxe"}));
  EXPECT_EQ(CallNumbers(report, "RemovePackageList", "SataPortPageDxe").size(), 2u);
  EXPECT_TRUE(report.pool.live.empty());
  // A package list left behind by the unloaded image would be reported as a leak.
  EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
}

// The second EnterSetup is the point of the test: an event left open by the unload would call into
// an image that is gone. Faults are read after Finish so that those raised while finishing count
// too.
TEST(SataLifecycle, TriggerAfterUnloadDoesNotReachTheImage) {
  SataMachine sata(SataBoard(kTwoDisks));
  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  sata.EnterSetup();
  ASSERT_EQ(sata.SataLists().size(), 1u);
  ASSERT_EQ(sata.Unload(), EFI_SUCCESS);
  EXPECT_TRUE(sata.SataLists().empty());
  sata.EnterSetup();
  sata.machine->Finish();
  EXPECT_EQ(sata.Faults(), std::vector<std::string>{});
  // Walks every event of the machine, so one the driver forgot to close fails the test even if
  // nothing signals it.
  for (const auto &event : sata.machine->events.all()) EXPECT_TRUE(event->closed);
}

// The page is rebuilt on each entry, so a removed disk shows only after the next trigger. Its
// texts must then be the placeholders, not values carried over from the earlier page, and the
// remaining disk must keep its own.
TEST(SataLifecycle, DiskThatHasGoneIsBackToItsPlaceholder) {
  SataMachine sata(SataBoard(kTwoDisks));
  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  sata.EnterSetup();
  EXPECT_EQ(sata.Strings("en-US")[10], "DISK-B");
  // Index 1 is the second table of kTwoDisks, DISK-B on channel 1, whose texts are strings 10 and
  // 11.
  sata.machine->platform.RemoveDisk(*sata.machine->platform.disks[1]);
  sata.EnterSetup();
  ASSERT_EQ(sata.SataLists().size(), 1u);
  for (const char *language : {"en-US", "zh-Hans"}) {
    auto strings = sata.Strings(language);
    EXPECT_EQ(strings[7], "DISK-A") << language;
    EXPECT_EQ(strings[8], "500.1 GB") << language;
  }
  EXPECT_EQ(sata.Strings("en-US")[10], "[Not Installed]");
  EXPECT_EQ(sata.Strings("en-US")[11], "[None]");
  EXPECT_EQ(sata.Strings("zh-Hans")[10], NotInstalledZh());
  EXPECT_EQ(sata.Strings("zh-Hans")[11], NoneZh());
}

// With no setup entry, the single installation can only be the driver's own.
// RegisterProtocolNotify reports later installations only, so installing first keeps the driver
// from triggering itself, and no page or console line appears.
TEST(SataLifecycle, MainFormsetPresentInstallsTheTriggerOnceWithoutPublishing) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.mainFormset = true, .enter = 0}));
  auto installs = Calls(report, "InstallProtocolInterface");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(report.traces[0].images[size_t(installs[0].image)], "SataPortPageDxe");
  // The installation came before the driver registered for the trigger.
  EXPECT_LT(std::find_if(report.traces[0].events.begin(), report.traces[0].events.end(),
                         [](const TraceEvent &e) { return std::string_view(e.name) == "InstallProtocolInterface"; }),
            std::find_if(report.traces[0].events.begin(), report.traces[0].events.end(),
                         [](const TraceEvent &e) { return std::string_view(e.name) == "RegisterProtocolNotify"; }));
  EXPECT_EQ(SataLists(report), 0u);
  EXPECT_TRUE(SataLines(report).empty());
}

// The counterpart with the main formset absent: the driver installs nothing, yet one page appears,
// so the trigger came from entering setup. The unload then has no formset entries to uninstall.
TEST(SataLifecycle, MainFormsetAbsentLeavesTriggerToSetupAndListsAlone) {
  BootReport report = Boot(SataBoard(kTwoDisks, {.unload = "SataPortPageDxe"}));
  EXPECT_TRUE(Calls(report, "InstallProtocolInterface").empty());
  EXPECT_EQ(SataLists(report), 1u);
  EXPECT_TRUE(Calls(report, "UninstallMultipleProtocolInterfaces").empty());
  EXPECT_TRUE(report.pool.live.empty());
}

TEST(SataLifecycle, CleanUpEmptiesBothMainFormsetLists) {
  SataMachine sata(SataBoard(kTwoDisks, {.mainFormset = true}));
  MAIN_FORMSET_PROTOCOL &protocol = sata.machine->platform.mainFormset.protocol;
  ASSERT_EQ(CountListEntries(protocol.FormsetList, *sata.machine), 2u);
  ASSERT_EQ(CountListEntries(protocol.SecondList, *sata.machine), 3u);
  // The list links point at the Link member inside an entry, so its offset is subtracted to reach
  // the entry itself. The first entry is the one that has a driver handle.
  auto *withHandle = reinterpret_cast<MAIN_FORMSET_ENTRY *>(reinterpret_cast<char *>(protocol.FormsetList.ForwardLink) -
                                                            offsetof(MAIN_FORMSET_ENTRY, Link));
  // Copied now because the unload frees the entry, after which the handle could no longer be read
  // from it.
  EFI_HANDLE driverHandle = withHandle->DriverHandle;
  ASSERT_NE(sata.machine->handles.Find(driverHandle), nullptr);

  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  sata.EnterSetup();
  ASSERT_EQ(sata.Unload(), EFI_SUCCESS);
  EXPECT_EQ(CountListEntries(protocol.FormsetList, *sata.machine), 0u);
  EXPECT_EQ(CountListEntries(protocol.SecondList, *sata.machine), 0u);
  // Device path and configuration access came off the entry's handle, so the handle is gone.
  EXPECT_EQ(sata.machine->handles.Find(driverHandle), nullptr);
  sata.machine->Finish();
  // Freed blocks stay in this list with their live flag cleared, so each one is checked instead of
  // expecting an empty list.
  for (const PoolBlock *block : sata.machine->pool.Blocks()) EXPECT_FALSE(block->live) << block->size;
  EXPECT_EQ(sata.Faults(), std::vector<std::string>{});
}

// An entry whose interfaces cannot be uninstalled stays as it was, installed and in its list; the
// entry without a handle and the second list are emptied all the same.
TEST(SataLifecycle, CleanUpKeepsAnEntryWhoseUninstallFails) {
  SataMachine sata(SataBoard(kTwoDisks, {.mainFormset = true}));
  // Makes the first call of the service fail. Only the entry with a handle leads to such a call,
  // so this hits exactly that entry, and the plan has to be in place before the unload.
  sata.machine->plan = FaultPlan({{"UninstallMultipleProtocolInterfaces", {1}}});
  MAIN_FORMSET_PROTOCOL &protocol = sata.machine->platform.mainFormset.protocol;
  auto *withHandle = reinterpret_cast<MAIN_FORMSET_ENTRY *>(reinterpret_cast<char *>(protocol.FormsetList.ForwardLink) -
                                                            offsetof(MAIN_FORMSET_ENTRY, Link));
  EFI_HANDLE driverHandle = withHandle->DriverHandle;
  EFI_DEVICE_PATH_PROTOCOL *devicePath = withHandle->DevicePath;

  ASSERT_EQ(sata.Start(), EFI_SUCCESS);
  ASSERT_EQ(sata.Unload(), EFI_SUCCESS);
  // Two entries become one: the entry without a handle has nothing to uninstall and is removed as
  // usual.
  ASSERT_EQ(CountListEntries(protocol.FormsetList, *sata.machine), 1u);
  EXPECT_EQ(protocol.FormsetList.ForwardLink, &withHandle->Link);
  EXPECT_EQ(withHandle->DriverHandle, driverHandle);
  EXPECT_EQ(withHandle->DevicePath, devicePath);
  EXPECT_TRUE(sata.machine->pool.Find(withHandle)->live);
  EXPECT_TRUE(sata.machine->pool.Find(devicePath)->live);
  EFI_GUID configAccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
  ASSERT_NE(sata.machine->handles.FindProtocol(driverHandle, configAccessGuid), nullptr);
  // The installed interface is a member of the entry itself. Freeing the entry after a failed
  // uninstall would leave the handle pointing into released memory, which is why the entry has to
  // stay live.
  EXPECT_EQ(sata.machine->handles.FindProtocol(driverHandle, configAccessGuid)->interface, &withHandle->ConfigAccess);
  EXPECT_EQ(CountListEntries(protocol.SecondList, *sata.machine), 0u);
  sata.machine->Finish();
  EXPECT_EQ(sata.Faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace boardsim::testing
