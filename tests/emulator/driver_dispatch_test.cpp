// Dispatch by dependency through real image loading: the test images in
// tests/test_images/dispatch carry hand-written dependency sections.
#include <gtest/gtest.h>

#include "scenario.h"

namespace boardsim::testing {
namespace {

// Boots a simulated board with a chosen list of test images and reads the resulting report: which
// drivers started, in which order and round, and why others did not. Each test varies the image
// order or adds board settings, then compares the report with what dependency dispatch or shell
// loading should give. Round 0 marks a driver that was not dispatched. The extra settings are
// appended after the platform table, so they must open with a table header of their own.
BootReport BootImages(std::vector<std::string> order, const std::string &toml = "") {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n" + toml);
  // Set after the board text is read, so this list decides the order whatever the settings say.
  board.boot.order = std::move(order);
  return Boot(board);
}

// Keeps the order of the report, which the tests compare with the order of starting.
std::vector<std::string> Names(const BootReport &report) {
  std::vector<std::string> names;
  for (const DriverReport &driver : report.drivers) names.push_back(driver.name);
  return names;
}

// One board order with the start order and consumer round it must lead to.
struct RoundCase {
  std::vector<std::string> order;
  std::vector<std::string> started;  // the report's order: started first, in the order started
  int consumerRound;
};

// A round judges every waiting driver by the protocols there when it begins: what a driver of
// the round installs counts from the next round on, wherever the waiting driver stands.
TEST(DriverDispatch, AProtocolInstalledInARoundReleasesItsWaitersInTheNext) {
  // The two orders must give the same result. With the consumer listed first, it is judged before
  // the provider has run and waits. With the provider listed first, the protocol is already
  // installed when the consumer's turn comes in round 1, but it was absent when the round began,
  // so the consumer still starts in round 2.
  const RoundCase cases[] = {
      {{"DispatchConsumerDxe", "DispatchProviderDxe"}, {"DispatchProviderDxe", "DispatchConsumerDxe"}, 2},
      {{"DispatchProviderDxe", "DispatchConsumerDxe"}, {"DispatchProviderDxe", "DispatchConsumerDxe"}, 2},
  };
  for (const RoundCase &c : cases) {
    BootReport report = BootImages(c.order);
    EXPECT_EQ(Names(report), c.started);
    EXPECT_EQ(Driver(report, "DispatchProviderDxe").round, 1);
    EXPECT_EQ(Driver(report, "DispatchConsumerDxe").round, c.consumerRound);
    EXPECT_EQ(Driver(report, "DispatchConsumerDxe").status, EFI_SUCCESS);
    EXPECT_EQ(Driver(report, "DispatchConsumerDxe").dependency, "5e0c3a51-1d2b-4c7e-9a40-6b218f03d477");
    EXPECT_EQ(report.dispatch, "dependencies");
  }
}

// Not dispatched, with the terms that kept it back, and the boot otherwise as without it.
TEST(DriverDispatch, ADependencyThatNeverHoldsIsReportedWithItsUnmetTerms) {
  // Removing the BMC leaves the IPMI protocol uninstalled. That is the term that holds the driver
  // back in round 1, when the NOT term is still true because the provider has not run yet.
  const std::string noBmc = "[bmc]\npresent = false\n";
  BootReport report = BootImages({"DispatchNeverDxe", "DispatchProviderDxe", "DispatchConsumerDxe"}, noBmc);
  const DriverReport &never = Driver(report, "DispatchNeverDxe");
  EXPECT_EQ(never.round, 0);
  EXPECT_EQ(never.status, EFI_NOT_STARTED);
  EXPECT_EQ(never.notDispatched, "its dependency never held");
  EXPECT_EQ(never.dependency, "gIpmiInterfaceProtocolGuid AND (0b7a2e90-4c61-4f3d-815e-2a9c7014ee08 OR NOT "
                              "5e0c3a51-1d2b-4c7e-9a40-6b218f03d477)");
  // The NOT term is listed although it held at first: the provider has since installed that
  // protocol. The unmet terms thus describe the state after the other drivers ran, not the first
  // judgement.
  EXPECT_EQ(never.unmet, (std::vector<std::string>{"gIpmiInterfaceProtocolGuid", "0b7a2e90-4c61-4f3d-815e-2a9c7014ee08",
                                                   "NOT 5e0c3a51-1d2b-4c7e-9a40-6b218f03d477"}));
  // It is first in the board's order but last in the report, because started drivers are listed
  // ahead of it.
  EXPECT_EQ(report.drivers.back().name, "DispatchNeverDxe");

  // The same boot without the waiting driver is the baseline. Equal faults, console text and pool
  // allocations show that a driver left waiting has no effect on the others.
  BootReport without = BootImages({"DispatchProviderDxe", "DispatchConsumerDxe"}, noBmc);
  EXPECT_EQ(report.faults.size(), without.faults.size());
  EXPECT_EQ(report.consoleText, without.consoleText);
  EXPECT_EQ(report.pool.allocations, without.pool.allocations);
  // Walks the baseline's drivers, so the one that was never started is not looked up there.
  for (const DriverReport &driver : without.drivers) {
    EXPECT_EQ(Driver(report, driver.name).round, driver.round) << driver.name;
    EXPECT_EQ(Driver(report, driver.name).status, driver.status) << driver.name;
  }
}

TEST(DriverDispatch, AMalformedSectionIsAFaultOfItsDriverAndTheBootGoesOn) {
  BootReport report = BootImages({"DispatchMalformedDxe", "DispatchProviderDxe", "DispatchConsumerDxe"});
  // The count must be exactly one before the first fault is read below.
  ASSERT_EQ(report.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(report));
  EXPECT_EQ(report.faults[0].kind, "dependency");
  EXPECT_EQ(report.faults[0].image, "DispatchMalformedDxe");
  EXPECT_NE(report.faults[0].detail.find("unknown opcode 0x0a at byte 1"), std::string::npos)
      << report.faults[0].detail;
  const DriverReport &malformed = Driver(report, "DispatchMalformedDxe");
  EXPECT_EQ(malformed.round, 0);
  EXPECT_EQ(malformed.notDispatched, "malformed dependency section: unknown opcode 0x0a at byte 1");
  // The provider and consumer behind the malformed image keep their usual rounds.
  EXPECT_EQ(Driver(report, "DispatchConsumerDxe").round, 2);
}

// PI's rule for a driver without a dependency section: it waits for the architectural protocols.
TEST(DriverDispatch, WithoutASectionADriverWaitsForTheArchitecturalProtocols) {
  // All architectural protocols are in place before the first round, so the driver starts at once.
  BootReport all = BootImages({"DispatchNoSectionDxe"});
  EXPECT_EQ(Driver(all, "DispatchNoSectionDxe").round, 1);
  EXPECT_EQ(Driver(all, "DispatchNoSectionDxe").dependency, "none (all architectural protocols)");
  // Withholding a single architectural protocol is enough to keep the driver from starting, and
  // only that protocol is reported.
  BootReport noClock =
      BootImages({"DispatchNoSectionDxe"}, "[protocols]\nwithhold = [\"gEfiRealTimeClockArchProtocolGuid\"]\n");
  EXPECT_EQ(Driver(noClock, "DispatchNoSectionDxe").round, 0);
  EXPECT_EQ(Driver(noClock, "DispatchNoSectionDxe").unmet,
            std::vector<std::string>{"gEfiRealTimeClockArchProtocolGuid"});
}

// BEFORE and AFTER start a driver right next to the one whose firmware file they name.
TEST(DriverDispatch, BeforeAndAfterStartADriverNextToItsFile) {
  // The board order is deliberately the wrong way round: AFTER comes first and BEFORE last. Both
  // still start in round 1 on either side of the provider, while the consumer waits for the
  // provider's protocol until round 2.
  BootReport report =
      BootImages({"DispatchAfterDxe", "DispatchConsumerDxe", "DispatchProviderDxe", "DispatchBeforeDxe"});
  EXPECT_EQ(Names(report), (std::vector<std::string>{"DispatchBeforeDxe", "DispatchProviderDxe", "DispatchAfterDxe",
                                                     "DispatchConsumerDxe"}));
  EXPECT_EQ(Driver(report, "DispatchBeforeDxe").round, 1);
  EXPECT_EQ(Driver(report, "DispatchAfterDxe").round, 1);
  EXPECT_EQ(Driver(report, "DispatchBeforeDxe").dependency, "BEFORE DispatchProviderDxe");
  EXPECT_EQ(Driver(report, "DispatchAfterDxe").dependency, "AFTER DispatchProviderDxe");

  // With the named file not on the board, there is nothing to start next to, so the driver stays
  // at round 0. Its unmet term shows the file's GUID, as no image is there to give it a name.
  BootReport alone = BootImages({"DispatchBeforeDxe"});
  EXPECT_EQ(Driver(alone, "DispatchBeforeDxe").round, 0);
  EXPECT_EQ(Driver(alone, "DispatchBeforeDxe").unmet,
            std::vector<std::string>{"BEFORE 3f9d1c24-77a0-4b95-a613-0e58c29b416d"});
}

// The shell evaluates nothing: every driver is started in the board's order.
TEST(DriverDispatch, ShellLoadingStartsEveryDriverInOrder) {
  // The list holds three drivers that dependency dispatch would delay or refuse: a consumer ahead
  // of its provider, one whose protocol is absent without a BMC, and one with a malformed section.
  // All must start in round 1, and the malformed section must not be reported as a fault.
  BootReport report =
      BootImages({"DispatchConsumerDxe", "DispatchNeverDxe", "DispatchMalformedDxe", "DispatchProviderDxe"},
                 "[bmc]\npresent = false\n[boot]\ndispatch = \"shell\"\n");
  EXPECT_EQ(report.dispatch, "shell");
  EXPECT_EQ(Names(report), (std::vector<std::string>{"DispatchConsumerDxe", "DispatchNeverDxe", "DispatchMalformedDxe",
                                                     "DispatchProviderDxe"}));
  for (const DriverReport &driver : report.drivers) {
    EXPECT_EQ(driver.status, EFI_SUCCESS) << driver.name;
    EXPECT_EQ(driver.round, 1) << driver.name;
    EXPECT_TRUE(driver.unmet.empty()) << driver.name;
  }
  EXPECT_TRUE(report.faults.empty()) << ::testing::PrintToString(FaultTexts(report));
}

}  // namespace
}  // namespace boardsim::testing
