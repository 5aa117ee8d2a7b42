#include <gtest/gtest.h>

#include "fail_option.h"

namespace boardsim {
namespace {

TEST(FailureRule, MergesIntoThePlanAscendingWithoutRepeats) {
  FailPlan plan{{"AllocatePool", {3}}};
  std::string error;
  ASSERT_TRUE(ParseFailureRule("AllocatePool:5,1,3", plan, error)) << error;
  ASSERT_TRUE(ParseFailureRule("LocateHandleBuffer:0x2", plan, error)) << error;
  EXPECT_EQ(plan, (FailPlan{{"AllocatePool", {1, 3, 5}}, {"LocateHandleBuffer", {2}}}));
}

class BadFailureRule : public testing::TestWithParam<const char *> {};

TEST_P(BadFailureRule, IsRefusedAndLeavesThePlanAlone) {
  FailPlan plan{{"FreePool", {1}}};
  std::string error;
  EXPECT_FALSE(ParseFailureRule(GetParam(), plan, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(plan, (FailPlan{{"FreePool", {1}}}));
}

INSTANTIATE_TEST_SUITE_P(Table, BadFailureRule,
                         testing::Values("FreePool", "FreePool:", ":1", "FreePool:0", "FreePool:1,",
                                         "FreePool:1,,2", "FreePool:-1", "FreePool: 1", "FreePool:4294967296",
                                         "FreePool:1:2", "Free Pool:1", "FreePool:0x",
                                         // names the emulator does not count calls of, case included
                                         "freepool:1", "NoSuchService:1", "Ipmi.SendCommand:1"));

TEST(FailureRule, UnknownNameSuggestsTheNearestKnownOne) {
  struct Case {
    const char *rule;
    const char *hint;  // what the error must name; "" for no suggestion
  };
  for (const Case &c : {Case{"allocatepool:1", "did you mean AllocatePool?"},
                        Case{"AllocatePoll:1", "did you mean AllocatePool?"},
                        Case{"LocateProtocl:2", "did you mean LocateProtocol?"},
                        Case{"NoSuchService:1", ""}, Case{"X:1", ""}}) {
    FailPlan plan;
    std::string error;
    EXPECT_FALSE(ParseFailureRule(c.rule, plan, error)) << c.rule;
    EXPECT_NE(error.find("is known to the emulator"), std::string::npos) << error;
    if (*c.hint != 0) {
      EXPECT_NE(error.find(c.hint), std::string::npos) << c.rule << ": " << error;
    } else {
      EXPECT_EQ(error.find("did you mean"), std::string::npos) << c.rule << ": " << error;
    }
  }
}

}  // namespace
}  // namespace boardsim
