// What the reports say about injected failures, about each boot's console when a board resets,
// and who published each HII package list.
#include <nlohmann/json.hpp>

#include "boot/injected_failures.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

// Runs the board with one reset and lets NoteInjectedFailures match each requested call number
// against the recorded calls. The rules flatten to one entry per service and call number, in the
// order given: AllocatePool 2, AllocatePool 100000, SendCommand 1.
TEST(InjectedFailures, EachRuleSaysWhetherItFiredAcrossEveryBoot) {
  BoardConfig board = Board(DefaultBoardText());
  board.boot.resets = 1;
  board.fail = {{"AllocatePool", {2, 100000}}, {"SendCommand", {1}}};
  // The flags are positional. The second turns on the recording of service calls, without which no
  // rule can be seen to fire.
  BootReport report = RunBoard(board, TestImageCache(), {false, true, false, false});
  NoteInjectedFailures(board.fail, report);
  ASSERT_EQ(report.injected.size(), 3u);
  const InjectedFailure &second = report.injected[0], &beyond = report.injected[1], &bmc = report.injected[2];
  EXPECT_EQ(second.service, "AllocatePool");
  EXPECT_TRUE(second.fired);
  EXPECT_FALSE(beyond.fired);
  // callsMade belongs to the service, not the rule, so both AllocatePool entries carry the same
  // count.
  EXPECT_EQ(beyond.callsMade, second.callsMade);
  EXPECT_GT(beyond.callsMade, 2u);
  EXPECT_TRUE(bmc.fired);
  std::vector<std::string> unfired = UnfiredFailures(report);
  ASSERT_EQ(unfired.size(), 1u);
  EXPECT_NE(unfired[0].find("AllocatePool call 100000"), std::string::npos);

  std::string text = HumanReport(report, {});
  EXPECT_NE(text.find("Injected failures"), std::string::npos);
  EXPECT_NE(text.find("never fired: the boot made"), std::string::npos);
  nlohmann::json json = nlohmann::json::parse(JsonReportText(report));
  EXPECT_EQ(json["injected_failures"][1]["fired"], false);
  EXPECT_EQ(json["injected_failures"][1]["calls_made"], beyond.callsMade);

  // A boot that recorded no service calls cannot tell: nothing is seen to fire.
  BootReport blind = RunBoard(board, TestImageCache(), TraceKinds::None());
  NoteInjectedFailures(board.fail, blind);
  EXPECT_EQ(UnfiredFailures(blind).size(), 3u);
}

TEST(InjectedFailures, NoneAskedForLeavesTheTextReportAsItWas) {
  BootReport report = RunBoard(Board(DefaultBoardText()), TestImageCache(), TraceKinds::None());
  NoteInjectedFailures({}, report);
  EXPECT_EQ(HumanReport(report, {}).find("Injected failures"), std::string::npos);
  // The text report drops its section, but the JSON field stays as an empty array. A missing key
  // would read as null here, which does not equal an empty array.
  EXPECT_EQ(nlohmann::json::parse(JsonReportText(report))["injected_failures"], nlohmann::json::array());
}

TEST(ConsoleBoots, EachBootIsMarkedWhereTheRunnerKeptThemApart) {
  struct Case {
    const char *why;
    std::vector<std::string> boots;  // what the boot runner kept apart; empty: nothing
    int lastBoot;
    std::vector<std::string> text;     // lines the text report shows
    nlohmann::json jsonBoots;          // null: no "boots" field
  };
  // The first two cases differ only in lastBoot. With a single boot the whole text must be that
  // boot's, so JSON lists it as one element; after a reset the split is unknown and "boots" is
  // left out. A boot that sent nothing keeps its empty entry, so positions still match boot
  // numbers.
  const Case cases[] = {
      {"one boot, not kept apart", {}, 0, {"  | one\n"}, nlohmann::json::array({"one\ntwo\n"})},
      {"a reset, not kept apart", {}, 1, {"  | one\n  | two\n"}, nullptr},
      {"a reset, kept apart", {"one\n", "two\n"}, 1,
       {"  first boot (4 bytes):\n  | one\n  after reset 1 (4 bytes):\n  | two\n"},
       nlohmann::json::array({"one\n", "two\n"})},
      {"a silent second boot", {"one\ntwo\n", ""}, 1, {"after reset 1: nothing sent\n"},
       nlohmann::json::array({"one\ntwo\n", ""})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    BootReport report;
    report.consoleUart = "pl011";
    report.consoleText = "one\ntwo\n";
    report.consoleBoots = c.boots;
    // When consoleBoots is empty, this driver's boot number is all that tells the report a reset
    // took place.
    report.drivers.push_back({.name = "PinDirectionDxe", .boot = c.lastBoot});
    std::string text = HumanReport(report, {});
    for (const std::string &line : c.text) EXPECT_NE(text.find(line), std::string::npos) << text;
    nlohmann::json console = nlohmann::json::parse(JsonReportText(report))["console"];
    EXPECT_EQ(console["text"], "one\ntwo\n");
    if (c.jsonBoots.is_null()) {
      EXPECT_FALSE(console.contains("boots"));
    } else {
      EXPECT_EQ(console["boots"], c.jsonBoots);
    }
  }
}

TEST(HiiPublishers, EachPackageListKeepsTheImageThatPublishedIt) {
  BootReport report = RunBoard(Board(DefaultBoardText()), TestImageCache(), TraceKinds::None());
  ASSERT_EQ(report.hii.lists.size(), 1u);
  ASSERT_EQ(report.hii.publishers.size(), 1u);
  // publishers runs parallel to lists and holds indexes into the images of a boot's trace. The
  // sign is checked first because a negative value cast to size_t would become a huge index and
  // make at() throw.
  ASSERT_GE(report.hii.publishers[0], 0);
  EXPECT_EQ(report.traces.back().images.at(size_t(report.hii.publishers[0])), "SataPortPageDxe");
}

}  // namespace
}  // namespace boardsim::testing
