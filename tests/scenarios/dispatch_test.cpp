// The shipped drivers dispatched by their dependency sections, on the built-in board and on
// boards that withhold a platform protocol or connect one late.
#include "report/human_report.h"
#include "report/json_report.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

BootReport BootDefault(const std::string &more = "") { return Boot(DefaultBoardText() + "\n" + more); }

TEST(Dispatch, TheBuiltInBoardStartsAllEightInTheFirstRoundInItsOrder) {
  BootReport report = BootDefault();
  BoardConfig board = Board(DefaultBoardText());
  ASSERT_EQ(report.drivers.size(), board.boot.order.size());
  for (size_t i = 0; i < report.drivers.size(); i++) {
    const DriverReport &driver = report.drivers[i];
    EXPECT_EQ(driver.name, board.boot.order[i]);
    EXPECT_EQ(driver.round, 1) << driver.name;
    EXPECT_EQ(driver.status, EFI_SUCCESS) << driver.name;
    EXPECT_TRUE(driver.notDispatched.empty()) << driver.name << ": " << driver.notDispatched;
    EXPECT_FALSE(driver.dependency.empty()) << driver.name;
  }
  EXPECT_EQ(Driver(report, "DimmBusReportDxe").dependency, "gIpmiInterfaceProtocolGuid");
  EXPECT_EQ(Driver(report, "ModemProbeDxe").dependency, "gEfiUsbIoProtocolGuid");
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

// The DIMM report needs the IPMI transport at entry: without it the dispatcher leaves it alone,
// and every other driver starts as before.
TEST(Dispatch, WithoutTheIpmiTransportTheDimmReportIsNotDispatched) {
  BootReport report = BootDefault("[protocols]\nwithhold = [\"gIpmiInterfaceProtocolGuid\"]\n");
  const DriverReport &dimm = Driver(report, "DimmBusReportDxe");
  EXPECT_EQ(dimm.round, 0);
  EXPECT_EQ(dimm.status, EFI_NOT_STARTED);
  EXPECT_EQ(dimm.notDispatched, "its dependency never held");
  EXPECT_EQ(dimm.unmet, std::vector<std::string>{"gIpmiInterfaceProtocolGuid"});
  EXPECT_EQ(report.consoleText.find("DIMM width report"), std::string::npos);
  EXPECT_TRUE(report.bmc.dimmReport.empty());
  for (const DriverReport &driver : report.drivers) {
    if (driver.name != "DimmBusReportDxe") EXPECT_EQ(driver.round, 1) << driver.name;
  }
}

TEST(Dispatch, BothReportsShowTheDependencyRoundAndUnmetTerms) {
  BootReport report = BootDefault("[protocols]\nwithhold = [\"gIpmiInterfaceProtocolGuid\"]\n");
  auto json = JsonReport(report);
  EXPECT_EQ(json["dispatch"], "dependencies");
  const auto &seed = json["drivers"].at(0);
  EXPECT_EQ(seed["name"], "BootRecordSeedDxe");
  EXPECT_EQ(seed["dependency"],
            "gPcdProtocolGuid AND gEfiVariableArchProtocolGuid AND gEfiVariableWriteArchProtocolGuid");
  EXPECT_EQ(seed["round"], 1);
  EXPECT_EQ(seed["dispatched"], true);
  EXPECT_EQ(seed["not_dispatched"], "");
  EXPECT_TRUE(seed["unmet"].empty());
  const auto &dimm = json["drivers"].back();
  EXPECT_EQ(dimm["name"], "DimmBusReportDxe");
  EXPECT_EQ(dimm["status"], "EFI_NOT_STARTED");
  EXPECT_EQ(dimm["round"], 0);
  EXPECT_EQ(dimm["dispatched"], false);
  EXPECT_EQ(dimm["not_dispatched"], "its dependency never held");
  EXPECT_EQ(dimm["unmet"], nlohmann::ordered_json::array({"gIpmiInterfaceProtocolGuid"}));

  std::string human = HumanReport(report, {});
  EXPECT_NE(human.find("  BootRecordSeedDxe      EFI_SUCCESS  round 1\n"), std::string::npos) << human;
  EXPECT_NE(human.find("  DimmBusReportDxe       not dispatched: its dependency never held\n"
                       "                         depends on gIpmiInterfaceProtocolGuid\n"
                       "                         unmet: gIpmiInterfaceProtocolGuid\n"),
            std::string::npos)
      << human;
}

// As the boot manager's connect does: the USB devices appear after the first round, and the
// probe, which waits for them, starts in the second and still finds the LTE module.
TEST(Dispatch, UsbDevicesConnectedAfterTheFirstRoundStartTheProbeInTheSecond) {
  BootReport report = BootDefault("[protocols]\nafter_first_round = [\"gEfiUsbIoProtocolGuid\"]\n");
  EXPECT_EQ(Driver(report, "ModemProbeDxe").round, 2);
  EXPECT_EQ(Driver(report, "ModemProbeDxe").status, EFI_SUCCESS);
  EXPECT_EQ(report.drivers.back().name, "ModemProbeDxe");
  for (const DriverReport &driver : report.drivers) {
    if (driver.name != "ModemProbeDxe") EXPECT_EQ(driver.round, 1) << driver.name;
  }
  size_t probe = report.consoleText.find("Write LTE PID and VID to cpld.");
  ASSERT_NE(probe, std::string::npos) << report.consoleText;
  EXPECT_GT(probe, report.consoleText.find("DIMM width report count:5"));
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

// Withheld, the devices never come: the probe is not dispatched. Loaded by the shell, it runs
// and takes its own failure path.
TEST(Dispatch, ShellLoadingKeepsTheFailurePathADependencyWouldHide) {
  const std::string noUsb = "[protocols]\nwithhold = [\"gEfiUsbIoProtocolGuid\"]\n";
  BootReport dispatched = BootDefault(noUsb);
  EXPECT_EQ(Driver(dispatched, "ModemProbeDxe").round, 0);
  EXPECT_EQ(Driver(dispatched, "ModemProbeDxe").unmet, std::vector<std::string>{"gEfiUsbIoProtocolGuid"});

  std::string shell = DefaultBoardText();
  shell.replace(shell.find("[boot]\n"), 7, "[boot]\ndispatch = \"shell\"\n");
  BootReport loaded = Boot(shell + "\n" + noUsb);
  EXPECT_EQ(loaded.dispatch, "shell");
  EXPECT_EQ(Driver(loaded, "ModemProbeDxe").status, EFI_NOT_FOUND);
  EXPECT_EQ(Driver(loaded, "ModemProbeDxe").round, 1);
}

}  // namespace
}  // namespace boardsim::testing
