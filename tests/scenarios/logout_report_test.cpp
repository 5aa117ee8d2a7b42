// The logout report, the last clean-up step of the setup-page driver: sent on unload and
// after a failed entry point.
#include <string>

#include "scenario.h"

namespace boardsim::testing {
namespace {

// The setup-page driver is booted by itself with ProbeBoard, and the BMC's view is then compared
// with one fixed record. Two lists matter: requests holds what was handed to the transport, and
// eventLog what the BMC kept, so a transport error fills the first and leaves the second empty.
// The unload switch separates a report sent at unload from one sent by a failing entry point.
const char kProbe[] = "SataPortPageDxe";
const std::string kLogoutRecord =
    "BIOS,<Admin><Local><2024-03-05 07:08:09>BIOS, Logout success., EvtCode:21700BE0.\n";

// The setup-page driver alone, setup never entered.
BoardConfig ProbeBoard(const std::string &toml = "", bool unload = true) {
  // The boot settings are overwritten after parsing, so the TOML passed in can change the
  // platform, clock, BMC or failures but not which driver runs or when.
  BoardConfig board = Board(toml);
  board.boot.order = {kProbe};
  board.boot.ready_to_boot = 0;
  board.boot.unload.clear();
  if (unload) board.boot.unload = {kProbe};
  return board;
}

// Skips the five header bytes in front of the text. The request must hold at least five bytes, or
// the range is invalid.
std::string SentText(const BmcRequest &request) { return std::string(request.data.begin() + 5, request.data.end()); }

TEST(LogoutReport, UnloadSendsTheInformationalRecord) {
  BootReport report = Boot(ProbeBoard());
  EXPECT_TRUE(Driver(report, kProbe).unloaded);
  // 81 characters of text and the five-byte header make the 86 bytes expected below.
  ASSERT_EQ(kLogoutRecord.size(), 81u);
  ASSERT_EQ(report.bmc.requests.size(), 1u);
  EXPECT_EQ(report.bmc.requests[0].data.size(), 86u);
  EXPECT_EQ(SentText(report.bmc.requests[0]), kLogoutRecord);
  ASSERT_EQ(report.bmc.eventLog.size(), 1u);
  EXPECT_EQ(report.bmc.eventLog[0].text, kLogoutRecord);
  // The record has no severity tag after the time, and such a record must be classed as Info.
  EXPECT_EQ(EventRecordSeverity(report.bmc.eventLog[0].text), "Info");
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

TEST(LogoutReport, UnreadableClockShortensTheRecordByNine) {
  BootReport report = Boot(ProbeBoard("[clock]\nunreadable = true\n"));
  ASSERT_EQ(report.bmc.requests.size(), 1u);
  // The 19-character time gives way to the 10 characters of UnknowTime, so 86 bytes become 77.
  EXPECT_EQ(report.bmc.requests[0].data.size(), 77u);
  EXPECT_EQ(SentText(report.bmc.requests[0]),
            "BIOS,<Admin><Local><UnknowTime>BIOS, Logout success., EvtCode:21700BE0.\n");
}

TEST(LogoutReport, NothingIsSentWhileTheDriverStaysLoaded) {
  BootReport report = Boot(ProbeBoard("", /*unload=*/false));
  EXPECT_TRUE(Driver(report, kProbe).resident);
  EXPECT_TRUE(report.bmc.requests.empty());
}

TEST(LogoutReport, IdleDriverOnBoardType5StillReportsAtUnload) {
  BootReport report = Boot(ProbeBoard("[platform]\nboard_type = 5\n"));
  EXPECT_EQ(Driver(report, kProbe).status, EFI_SUCCESS);
  EXPECT_TRUE(Calls(report, "CreateEvent").empty());  // idle: nothing registered
  EXPECT_TRUE(Driver(report, kProbe).unloaded);
  ASSERT_EQ(report.bmc.eventLog.size(), 1u);
  EXPECT_EQ(report.bmc.eventLog[0].text, kLogoutRecord);
}

TEST(LogoutReport, FailedEntryPointRunsTheCleanUpAndReports) {
  // The first CreateEvent call fails. Unload is switched off here, so the record can only come
  // from the entry point's own clean-up.
  BootReport report = Boot(ProbeBoard("[fail]\nCreateEvent = [1]\n", /*unload=*/false));
  EXPECT_EQ(Driver(report, kProbe).status, EFI_OUT_OF_RESOURCES);
  ASSERT_EQ(report.bmc.eventLog.size(), 1u);
  EXPECT_EQ(report.bmc.eventLog[0].text, kLogoutRecord);
  // The record went out from inside the failed entry, before the image was taken out.
  ASSERT_EQ(Calls(report, "SendCommand").size(), 1u);
  EXPECT_EQ(Calls(report, "SendCommand")[0].image, 0);
}

TEST(LogoutReport, WithoutIpmiProtocolTheUnloadStillSucceeds) {
  BootReport report = Boot(ProbeBoard("[bmc]\npresent = false\n"));
  EXPECT_TRUE(Driver(report, kProbe).unloaded);
  EXPECT_TRUE(report.bmc.requests.empty());
  // The missing protocol costs one console line, while the unload itself must still go through.
  EXPECT_EQ(report.consoleText, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n");
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

TEST(LogoutReport, TransportErrorStillEndsTheCleanUpNormally) {
  BootReport report = Boot(ProbeBoard("[bmc]\ntransport_error = true\n"));
  EXPECT_TRUE(Driver(report, kProbe).unloaded);
  // The request counts as handed over although the transport fails, but no record reaches the
  // event log and the driver prints nothing.
  EXPECT_EQ(report.bmc.requests.size(), 1u);
  EXPECT_TRUE(report.bmc.eventLog.empty());
  EXPECT_TRUE(report.consoleText.empty()) << report.consoleText;
}

}  // namespace
}  // namespace boardsim::testing
