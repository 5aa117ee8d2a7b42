// The fault sweep over every shipped board, and what it catches in a driver that mishandles a
// failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/fault_sweep.h"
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

BoardConfig LeakyBoard() {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n");
  board.memory_words[MISBEHAVE_COMMAND_WORD] = MisbehaveLeakWhenEventFails;
  board.boot.order.insert(board.boot.order.begin(), "MisbehaveDxe");
  return board;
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
