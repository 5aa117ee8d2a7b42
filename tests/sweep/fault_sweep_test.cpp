// The fault sweep over every shipped board, and what it catches in a driver that mishandles a
// failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/fault_sweep.h"
#include "report/sweep_table.h"
#include "leaky_board.h"
#include "misbehave.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

std::vector<std::string> FindingTexts(const SweepResult &result) {
  std::vector<std::string> texts;
  for (const SweepFinding &finding : result.findings) {
    texts.push_back(finding.call.service + " #" + std::to_string(finding.call.number) + " " + finding.kind + ": " +
                    finding.detail);
  }
  return texts;
}

TEST(FaultSweep, EveryShippedBoardHandlesEveryFailure) {
  size_t boards = 0;
  for (const auto &entry : std::filesystem::directory_iterator(BOARDSIM_BOARD_DIR)) {
    if (entry.path().extension() != ".toml") continue;
    boards++;
    BoardConfig board;
    BoardError error;
    ASSERT_TRUE(ReadBoardFile(entry.path().string(), board, error)) << error.text();
    SweepResult result = RunFaultSweep(board, TestImageCache());
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_GT(result.calls.size(), 0u);
    EXPECT_GT(result.Checked(), 0u);
    EXPECT_EQ(FindingTexts(result), std::vector<std::string>{});
  }
  EXPECT_GE(boards, 3u);
}

// Clean on its own, the driver keeps a pool block when CreateEventEx fails: only the sweep
// shows it.
TEST(FaultSweep, FindsALeakOnAnErrorPath) {
  SweepResult result = RunFaultSweep(LeakyBoard(), TestImageCache());
  ASSERT_EQ(result.findings.size(), 1u) << ::testing::PrintToString(FindingTexts(result));
  EXPECT_EQ(result.findings[0].kind, "leak");
  EXPECT_EQ(result.findings[0].call.service, "CreateEventEx");
  EXPECT_EQ(result.findings[0].call.driver, "MisbehaveDxe");
  EXPECT_EQ(result.FindingsByDriver().at("MisbehaveDxe"), 1u);
  EXPECT_EQ(result.Checked(), 0u);
}

// The summary counts in words that agree with the count, and a progress listener hears every
// boot: the clean one, then one per call.
TEST(FaultSweep, SummaryAndProgressCountTheBoots) {
  std::vector<std::pair<size_t, size_t>> heard;
  SweepResult result = RunFaultSweep(LeakyBoard(), TestImageCache(), DriverFaultExpectations(),
                                     [&](size_t done, size_t total) { heard.emplace_back(done, total); });
  size_t boots = result.calls.size() + 1;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(boots, boots));
  for (size_t i = 1; i < heard.size(); i++) EXPECT_EQ(heard[i].first, heard[i - 1].first + 1);
  std::string summary = SweepSummary(result, false);
  EXPECT_NE(summary.find(", 1 fault found"), std::string::npos) << summary;
  SweepResult one;
  one.calls.push_back({"AllocatePool", 1, "MisbehaveDxe", 1, false});
  EXPECT_EQ(SweepSummary(one, false).rfind("1 call swept (0 against the drivers' failure handling), 0 faults found", 0),
            0u);
}

// A table row the driver does not live up to: each broken promise is its own finding.
TEST(FaultSweep, HoldsDriversToTheirTable) {
  struct Case {
    FaultExpectation row;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {{"MisbehaveDxe", "CreateEventEx", 0, "", false, DriverOutcome::kFailedStatus}, {"leak"}},
      {{"MisbehaveDxe", "CreateEventEx", 0, "Create failed %r\n", false, DriverOutcome::kFailedStatus},
       {"leak", "missing-message"}},
      {{"MisbehaveDxe", "CreateEventEx", 0, "", false, DriverOutcome::kSuccess}, {"leak", "driver-status"}},
      {{"MisbehaveDxe", "AllocatePool", 0, "", false, DriverOutcome::kAny}, {"leak"}},
  };
  for (const Case &c : cases) {
    SweepResult result = RunFaultSweep(LeakyBoard(), TestImageCache(), FaultExpectations(&c.row, 1));
    std::vector<std::string> kinds;
    for (const SweepFinding &finding : result.findings) kinds.push_back(finding.kind);
    EXPECT_EQ(kinds, c.kinds) << ::testing::PrintToString(FindingTexts(result));
    EXPECT_EQ(result.Checked(), 1u);
  }
}

}  // namespace
}  // namespace boardsim::testing
