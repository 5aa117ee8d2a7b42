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
                                         "FreePool:1:2", "Free Pool:1", "FreePool:0x"));

}  // namespace
}  // namespace boardsim
