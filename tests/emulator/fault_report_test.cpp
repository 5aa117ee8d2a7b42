// What the emulator reports when firmware misbehaves: never a crash of the emulator.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "misbehave.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

BoardConfig MisbehavingBoard(uint32_t command) {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n");
  board.memory_words[MISBEHAVE_COMMAND_WORD] = command;
  board.boot.order.insert(board.boot.order.begin(), "MisbehaveDxe");
  return board;
}

struct FaultCase {
  uint32_t command;
  const char *kind;
  EFI_STATUS status;
  bool bootGoesOn;
};

TEST(FaultReports, MisbehaviourBecomesAFault) {
  const FaultCase cases[] = {
      {MisbehaveStackGuard, "halt", EFI_ABORTED, false},
      {MisbehaveDoubleFree, "double-free", EFI_SUCCESS, true},
      {MisbehaveLeakAndFail, "leak", EFI_DEVICE_ERROR, true},
      {MisbehaveUnansweredRead, "unanswered-mmio", EFI_SUCCESS, true},
      {MisbehaveFreeInstalledInterface, "installed-interface-in-freed-memory", EFI_SUCCESS, true},
      {MisbehaveFailWithOwnInterface, "installed-interface-in-freed-memory", EFI_DEVICE_ERROR, true},
      {MisbehaveReturnAtRaisedTpl, "tpl", EFI_SUCCESS, true},
  };
  for (const auto &c : cases) {
    BootReport report = Boot(MisbehavingBoard(c.command));
    ASSERT_EQ(report.faults.size(), 1u) << c.kind;
    EXPECT_EQ(report.faults[0].kind, c.kind);
    EXPECT_EQ(Driver(report, "MisbehaveDxe").status, c.status) << c.kind;
    EXPECT_EQ(report.drivers.size(), c.bootGoesOn ? 2u : 1u) << c.kind << ": a halt ends the boot";
  }
}

TEST(FaultReports, StackGuardFailureIsReportedOnTheConsoleFirst) {
  BootReport report = Boot(MisbehavingBoard(MisbehaveStackGuard));
  EXPECT_EQ(report.consoleText.rfind("STACK FAULT: Buffer Overflow ", 0), 0u) << report.consoleText;
  EXPECT_EQ(report.consoleText.back(), '\n');
  EXPECT_EQ(report.faults[0].image, "MisbehaveDxe");
}

TEST(FaultReports, DoubleFreeAndLeakShowInPoolAccounting) {
  BootReport doubleFree = Boot(MisbehavingBoard(MisbehaveDoubleFree));
  EXPECT_EQ(doubleFree.pool.doubleFrees, 1u);
  BootReport leak = Boot(MisbehavingBoard(MisbehaveLeakAndFail));
  ASSERT_EQ(leak.pool.live.size(), 1u);
  EXPECT_EQ(leak.pool.live[0].image, "MisbehaveDxe");
  EXPECT_EQ(leak.pool.live[0].size, 24u);
}

// The handle database still hands out an interface whose memory has gone: the image that let
// it go is named, with what it pointed into.
TEST(FaultReports, InstalledInterfaceInFreedMemoryNamesWhatWentAway) {
  const std::pair<uint32_t, const char *> cases[] = {
      {MisbehaveFreeInstalledInterface, "pool block #1 of 16 bytes, which was freed"},
      {MisbehaveFailWithOwnInterface, "MisbehaveDxe, which is no longer in memory"},
  };
  for (const auto &[command, pointsInto] : cases) {
    BootReport report = Boot(MisbehavingBoard(command));
    ASSERT_EQ(report.faults.size(), 1u) << pointsInto;
    EXPECT_EQ(report.faults[0].image, "MisbehaveDxe");
    EXPECT_NE(report.faults[0].detail.find(pointsInto), std::string::npos) << report.faults[0].detail;
  }
}

// An entry point that returns at a raised level is a fault, and the level is put back before
// the next driver starts.
TEST(FaultReports, LevelLeftRaisedIsPutBack) {
  BoardConfig board = MisbehavingBoard(MisbehaveReturnAtRaisedTpl);
  PersistentState state;
  Machine machine(board, TestImageCache(), state);
  std::string error;
  ASSERT_GE(machine.LoadAndStart("MisbehaveDxe", error), 0) << error;
  ASSERT_EQ(machine.faults.size(), 1u);
  EXPECT_EQ(machine.faults[0].detail, "MisbehaveDxe returned at TPL_NOTIFY after it was called at TPL_APPLICATION");
  EXPECT_EQ(machine.events.current(), TPL_APPLICATION);
}

// The image is gone, its event is not: signalling it must not call into freed code.
TEST(FaultReports, NotificationIntoAnUnloadedImageIsCaught) {
  BoardConfig board = MisbehavingBoard(MisbehaveStayForReadyToBoot);
  ImageCache cache(BOARDSIM_TEST_IMAGE_DIR);
  PersistentState state;
  Machine machine(board, cache, state);
  std::string error;
  int index = machine.LoadAndStart("MisbehaveDxe", error);
  ASSERT_GE(index, 0) << error;
  EXPECT_TRUE(machine.IsResident(index));
  ASSERT_EQ(machine.Unload(index), EFI_SUCCESS);
  // The open event is reported at the unload, the call it would make when signalled.
  ASSERT_EQ(machine.faults.size(), 1u);
  EXPECT_EQ(machine.faults[0].kind, "event-left-behind");
  machine.SignalReadyToBoot();
  ASSERT_EQ(machine.faults.size(), 2u);
  EXPECT_EQ(machine.faults[1].kind, "call-into-unloaded-image");
  EXPECT_EQ(machine.faults[1].image, "MisbehaveDxe");
  // The image's handle went with it; a second unload through it is refused and reported.
  EFI_HANDLE gone = machine.images[size_t(index)].handle;
  EXPECT_EQ(machine.handles.Find(gone), nullptr);
  EXPECT_EQ(machine.bootServices.UnloadImage(gone), EFI_INVALID_PARAMETER);
  ASSERT_EQ(machine.faults.size(), 3u);
  EXPECT_EQ(machine.faults[2].kind, "stale-handle");
}

}  // namespace
}  // namespace boardsim::testing
