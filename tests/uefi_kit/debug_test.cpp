/*
 * Checks which DEBUG messages reach the console, how they are formatted and cut, and that disabled
 * assertions do nothing. Messages end in SerialPortWrite, which this test program replaces with a
 * version that appends one string per call to the list behind ConsoleWrites. That list is shared
 * by the whole program, so the fixture empties it before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include <uefi_kit/debug_lib.h>

#include "console_capture.h"

namespace {

class DebugOutput : public testing::Test {
 protected:
  void SetUp() override { ConsoleWrites().clear(); }
};

struct LevelCase {
  UINTN Level;
  bool GoesOut;
};

TEST_F(DebugOutput, OnlyErrorAndLoadLevelsReachTheConsole) {
  // One enabled bit is enough, as DEBUG_ERROR | DEBUG_INFO shows; a level of 0 has none and stays
  // silent.
  const LevelCase Cases[] = {
      {DEBUG_ERROR, true},          {DEBUG_LOAD, true},    {DEBUG_ERROR | DEBUG_INFO, true},
      {DEBUG_INFO, false},          {DEBUG_WARN, false},   {DEBUG_VERBOSE, false},
      {DEBUG_INIT | DEBUG_FS, false}, {0, false},
  };
  for (const LevelCase &Case : Cases) {
    SCOPED_TRACE(Case.Level);
    // SetUp runs once per test, not per case, so without this the counts would add up.
    ConsoleWrites().clear();
    DEBUG((Case.Level, "level %x\n", (UINT32)Case.Level));
    EXPECT_EQ(ConsoleWrites().size(), Case.GoesOut ? 1u : 0u);
  }
}

TEST_F(DebugOutput, MessageIsFormattedAndWrittenInOneCall) {
  DEBUG((DEBUG_ERROR, "[%a][%d]InitSataHandle failed!!! Status:%r\n", "SataSetupCallback", 196,
         EFI_OUT_OF_RESOURCES));
  ASSERT_EQ(ConsoleWrites().size(), 1u);
  EXPECT_EQ(ConsoleWrites()[0],
            "[SataSetupCallback][196]InitSataHandle failed!!! Status:Out of Resources\n");
}

TEST_F(DebugOutput, LongMessageIsCutTo255Characters) {
  std::string Long(300, 'x');
  DEBUG((DEBUG_ERROR, "%a", Long.c_str()));
  ASSERT_EQ(ConsoleWrites().size(), 1u);
  EXPECT_EQ(ConsoleWrites()[0], std::string(255, 'x'));
}

TEST_F(DebugOutput, DisabledAssertionsNeitherEvaluateNorPrint) {
  int Evaluations = 0;
  ASSERT(++Evaluations == 0);
  // The comma expression counts an evaluation and yields an error, so an enabled assertion would
  // show in both checks below.
  ASSERT_EFI_ERROR((++Evaluations, EFI_NOT_FOUND));
  ASSERT_RETURN_ERROR((++Evaluations, RETURN_NOT_FOUND));
  EXPECT_EQ(Evaluations, 0);
  EXPECT_TRUE(ConsoleWrites().empty());
}

TEST_F(DebugOutput, AssertionReportNamesModuleFileAndLineAndReturns) {
  // Called directly because the macros are disabled here; the module name comes from
  // gEfiCallerBaseName.
  DebugAssert("Pin.c", 12, "Value != 0");
  ASSERT_EQ(ConsoleWrites().size(), 1u);
  EXPECT_EQ(ConsoleWrites()[0], "ASSERT [UefiKitTests] Pin.c(12): Value != 0\n");
}

}  // namespace
