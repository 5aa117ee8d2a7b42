// PasswordNoticeDxe booted alone: the PCD gate, the one-time ReadyToBoot check of
// "SystemUsedPw", the record it sends to the BMC and the wiping of the password-state buffer.
#include <algorithm>
#include <string>

#include "report/json_report.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

const std::string kWarning =
    "It is unsafe without setting password, setting password is highly recommended!";
const std::string kWarningRecord =
    "BIOS,<Admin><Local><2024-03-05 07:08:09><Error>" + kWarning + ", EvtCode:21700BE1.\n";

// The driver alone, the warning enabled, the board's clock at 2024-03-05 07:08:09.
std::string PasswordBoard(const std::string &variableData, const std::string &extra = "") {
  std::string toml = R"(
[pcd]
PcdFirstLoginWarningEnable = true
[boot]
order = ["PasswordNoticeDxe"]
)" + extra;
  if (!variableData.empty()) {
    toml += R"(
[[variable]]
name = "SystemUsedPw"
guid = "dd164ffe-347a-4550-9075-2ce96f374f11"
attributes = 0x7
data = ")" + variableData + "\"\n";
  }
  return toml;
}

// A variable of `size` bytes, every byte 0x5A except byte 1, which holds `state`.
std::string VariableOfSize(size_t size, const char *state) {
  std::string data;
  for (size_t i = 0; i < size; i++) data += i == 1 ? state : "5a";
  return data;
}

std::vector<std::string> EventTexts(const BootReport &report) {
  std::vector<std::string> texts;
  for (const auto &record : report.bmc.eventLog) texts.push_back(record.text);
  return texts;
}

// Every password-state buffer of the driver went back to the pool holding only zeros.
void ExpectBuffersWipedAndFreed(const BootReport &report) {
  EXPECT_TRUE(report.pool.live.empty());
  for (const auto &block : report.pool.freed) {
    if (block.image == "PasswordNoticeDxe") {
      EXPECT_TRUE(block.wiped) << "block #" << block.id << " of " << block.size << " bytes freed unwiped";
    }
  }
}

TEST(PasswordNotice, NoPasswordSendsTheWarningRecordOnce) {
  BootReport report = Boot(PasswordBoard("00 00"));
  EXPECT_EQ(Driver(report, "PasswordNoticeDxe").status, EFI_SUCCESS);
  ASSERT_EQ(report.bmc.requests.size(), 1u);
  const BmcRequest &request = report.bmc.requests[0];
  EXPECT_EQ(request.netfn, 0x30);
  EXPECT_EQ(request.lun, 0);
  EXPECT_EQ(request.cmd, 0x92);
  ASSERT_EQ(kWarningRecord.size(), 145u);
  ASSERT_EQ(request.data.size(), 150u);
  EXPECT_EQ(std::vector<uint8_t>(request.data.begin(), request.data.begin() + 5),
            (std::vector<uint8_t>{0x30, 0x1A, 0x5E, 0x0F, 0x00}));
  EXPECT_EQ(std::string(request.data.begin() + 5, request.data.end()), kWarningRecord);
  EXPECT_EQ(EventTexts(report), std::vector<std::string>{kWarningRecord});
  // The transport's outcome line is informational and never reaches the console.
  EXPECT_EQ(report.consoleText.find("Report SETUP"), std::string::npos);
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

// The warning runs at TPL_NOTIFY, as designed, and reads the variable and the clock there:
// above TPL_CALLBACK, where UEFI allows them. Findings, not faults: the boot passes.
TEST(PasswordNotice, VariableAndClockAtNotifyAreTplFindings) {
  BootReport report = Boot(PasswordBoard("00 00"));
  std::vector<std::string> findings;
  for (const Fault &finding : report.findings) {
    findings.push_back(finding.kind + " in " + finding.image + ": " + finding.detail);
  }
  EXPECT_EQ(findings, (std::vector<std::string>{
                          "tpl in PasswordNoticeDxe: GetVariable called at TPL_NOTIFY; UEFI allows it up to TPL_CALLBACK",
                          "tpl in PasswordNoticeDxe: GetTime called at TPL_NOTIFY; UEFI allows it up to TPL_CALLBACK"}));
  EXPECT_TRUE(report.faults.empty());
}

TEST(PasswordNotice, UnreadableClockShortensTheRecordByNine) {
  BootReport report = Boot(PasswordBoard("00 00", "[clock]\nunreadable = true\n"));
  ASSERT_EQ(report.bmc.requests.size(), 1u);
  EXPECT_EQ(report.bmc.requests[0].data.size(), 141u);
  EXPECT_EQ(EventTexts(report), std::vector<std::string>{"BIOS,<Admin><Local><UnknowTime><Error>" + kWarning +
                                                         ", EvtCode:21700BE1.\n"});
}

struct PasswordCase {
  const char *name;
  std::string board;
  bool recordSent;
  std::string consoleLine;  // a line the driver must print, "" for none beyond its trace line
};

TEST(PasswordNotice, PasswordStateDecidesTheRecord) {
  const PasswordCase cases[] = {
      {"byte 1 non-zero: a password is set", PasswordBoard("00 01"), false, ""},
      {"a single byte: byte 1 reads as zero", PasswordBoard("5a"), true, ""},
      {"442 bytes fit the buffer", PasswordBoard(VariableOfSize(442, "00")), true, ""},
      {"442 bytes, password set", PasswordBoard(VariableOfSize(442, "01")), false, ""},
      {"443 bytes do not fit", PasswordBoard(VariableOfSize(443, "00")), false,
       "] Get <SystemUsedPw>  Status = Buffer Too Small\n"},
      {"no variable", PasswordBoard(""), false, "] Get <SystemUsedPw>  Status = Not Found\n"},
      {"no pool for the buffer", PasswordBoard("00 00", "[fail]\nAllocatePool = [1]\n"), false,
       "] Get <SystemUsedPw>  Status = Out of Resources\n"},
  };
  for (const PasswordCase &c : cases) {
    SCOPED_TRACE(c.name);
    BootReport report = Boot(c.board);
    EXPECT_EQ(report.bmc.eventLog.size(), c.recordSent ? 1u : 0u);
    EXPECT_EQ(report.bmc.requests.size(), c.recordSent ? 1u : 0u);
    EXPECT_NE(report.consoleText.find("[ReportFirstLoginWaring]:["), std::string::npos);
    if (!c.consoleLine.empty()) {
      EXPECT_NE(report.consoleText.find(c.consoleLine), std::string::npos) << report.consoleText;
    }
    ExpectBuffersWipedAndFreed(report);
  }
}

TEST(PasswordNotice, BufferIsWipedOverAll442BytesBeforeItIsFreed) {
  // Password set, so the buffer holds non-zero state that must not reach freed pool.
  BootReport report = Boot(PasswordBoard(VariableOfSize(442, "01")));
  auto blocks = std::count_if(report.pool.freed.begin(), report.pool.freed.end(), [](const FreedBlock &block) {
    return block.image == "PasswordNoticeDxe" && block.size == 442;
  });
  EXPECT_EQ(blocks, 1);
  ExpectBuffersWipedAndFreed(report);
}

TEST(PasswordNotice, DisabledByPcdCreatesNoEventAndSaysNothing) {
  BoardConfig board = Board(PasswordBoard("00 00"));
  board.pcd.first_login_warning_enable = false;
  BootReport report = Boot(board);
  EXPECT_EQ(Driver(report, "PasswordNoticeDxe").status, EFI_SUCCESS);
  EXPECT_FALSE(Driver(report, "PasswordNoticeDxe").resident);
  EXPECT_TRUE(Calls(report, "CreateEventEx").empty());
  EXPECT_TRUE(report.bmc.requests.empty());
  EXPECT_TRUE(report.consoleText.empty()) << report.consoleText;
}

TEST(PasswordNotice, ReadyToBootTwiceChecksOnce) {
  BootReport report = Boot(PasswordBoard("00 00", "ready_to_boot = 2\n"));
  EXPECT_EQ(report.bmc.eventLog.size(), 1u);
  EXPECT_EQ(Calls(report, "GetVariable").size(), 1u);
  EXPECT_EQ(Calls(report, "CloseEvent").size(), 1u);
}

TEST(PasswordNotice, ArmedUntilReadyToBoot) {
  BootReport report = Boot(PasswordBoard("00 00", "ready_to_boot = 0\n"));
  EXPECT_TRUE(Driver(report, "PasswordNoticeDxe").resident);
  EXPECT_TRUE(report.bmc.requests.empty());
  EXPECT_TRUE(Calls(report, "GetVariable").empty());
}

TEST(PasswordNotice, EachBootWarnsAgainAndTheBmcKeepsEveryRecord) {
  BootReport report = Boot(PasswordBoard("00 00", "resets = 1\n"));
  ASSERT_EQ(report.bmc.eventLog.size(), 2u);
  EXPECT_EQ(report.bmc.eventLog[0].number, 1u);
  EXPECT_EQ(report.bmc.eventLog[1].number, 2u);
  EXPECT_EQ(report.bmc.requests.size(), 2u);
}

TEST(PasswordNotice, FailedEventCreationLeavesOneLineAndNoCheck) {
  BootReport report = Boot(PasswordBoard("00 00", "[fail]\nCreateEventEx = [1]\n"));
  EXPECT_EQ(Driver(report, "PasswordNoticeDxe").status, EFI_SUCCESS);
  EXPECT_EQ(report.consoleText, "Create ReadyToBoot Event failed(Out of Resources).\n");
  EXPECT_TRUE(report.bmc.requests.empty());
  EXPECT_TRUE(Calls(report, "GetVariable").empty());
}

TEST(PasswordNotice, WarnsAheadOfReadyToBootWorkAtCallbackLevel) {
  // The 40-bit population check joins ReadyToBoot at TPL_CALLBACK before this driver is even
  // loaded; its listing must still come after the warning.
  BoardConfig board = Board(PasswordBoard("00 00"));
  board.boot.order = {"AddressWidthCheckDxe", "PasswordNoticeDxe"};
  board.platform.address_width_40bit = 0x5A5A5A5A;
  board.memory_map = MemoryMapConfig{};
  BootReport report = Boot(board);
  size_t warning = report.consoleText.find("[ReportFirstLoginWaring]:[");
  size_t probe = report.consoleText.find("Skt 0 Index 0:");
  ASSERT_NE(warning, std::string::npos);
  ASSERT_NE(probe, std::string::npos);
  EXPECT_LT(warning, probe) << report.consoleText;
}

TEST(PasswordNotice, WithoutIpmiProtocolOneLineAndNoRequest) {
  BootReport report = Boot(PasswordBoard("00 00", "[bmc]\npresent = false\n"));
  EXPECT_TRUE(report.bmc.requests.empty());
  EXPECT_TRUE(Calls(report, "SendCommand").empty());
  std::string tail = report.consoleText.substr(report.consoleText.find('\n') + 1);
  EXPECT_EQ(tail, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n");
  ExpectBuffersWipedAndFreed(report);
}

TEST(PasswordNotice, TransportFailureIsOnlyAnInformationalLine) {
  const char *failures[] = {"[bmc]\ntransport_error = true\n", "[fail]\nSendCommand = [1]\n"};
  for (const char *failure : failures) {
    SCOPED_TRACE(failure);
    BootReport report = Boot(PasswordBoard("00 00", failure));
    EXPECT_EQ(report.bmc.requests.size(), 1u);  // handed to the transport all the same
    EXPECT_TRUE(report.bmc.eventLog.empty());
    ASSERT_EQ(Calls(report, "SendCommand").size(), 1u);
    EXPECT_EQ(Calls(report, "SendCommand")[0].value, EFI_DEVICE_ERROR);
    // Only the driver's own trace line: the informational outcome line is masked.
    EXPECT_EQ(std::count(report.consoleText.begin(), report.consoleText.end(), '\n'), 1);
  }
}

// The BMC's answer changed by the board: the transport reports what it got, and the driver takes
// any outcome as informational and ends cleanly.
TEST(PasswordNotice, ChangedBmcAnswersReachTheDriverAsTransportStatuses) {
  struct Case {
    const char *answer;
    EFI_STATUS status;
  };
  const Case cases[] = {
      {"completion = 0xC1", EFI_DEVICE_ERROR},           // invalid command
      {"completion = 0xFF\nlength = 1", EFI_DEVICE_ERROR},  // the code alone, unspecified error
      {"length = 1", EFI_SUCCESS},                        // the code alone, normal
      {"length = 255", EFI_BUFFER_TOO_SMALL},             // more than the caller's buffer holds
      {"request = 2\ncompletion = 0xC1", EFI_SUCCESS},   // a request never made changes nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    std::string answer = c.answer;
    if (answer.find("request") == std::string::npos) answer = "request = 1\n" + answer;
    BootReport report = Boot(PasswordBoard("00 00", "[[bmc.answer]]\n" + answer + "\n"));
    ASSERT_EQ(Calls(report, "SendCommand").size(), 1u);
    EXPECT_EQ(Calls(report, "SendCommand")[0].value, c.status);
    EXPECT_TRUE(report.faults.empty());
    ExpectBuffersWipedAndFreed(report);
  }
}

TEST(PasswordNotice, JsonReportHoldsTheRequestBytesAndTheEventLog) {
  BootReport report = Boot(PasswordBoard("00 00"));
  auto json = JsonReport(report);
  const auto &request = json["bmc"]["requests"].at(0);
  EXPECT_EQ(request["netfn"], 48);
  EXPECT_EQ(request["lun"], 0);
  EXPECT_EQ(request["cmd"], 146);
  std::string data = request["data"];
  EXPECT_EQ(data.size(), 300u);
  EXPECT_EQ(data.substr(0, 10), "301a5e0f00");
  EXPECT_EQ(data.substr(data.size() - 2), "0a");  // the line feed, and no NUL after it
  EXPECT_EQ(json["bmc"]["event_log"].at(0), kWarningRecord);
  EXPECT_TRUE(json["bmc"]["dimm_report"].empty());
}

}  // namespace
}  // namespace boardsim::testing
