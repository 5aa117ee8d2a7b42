/*
 * Smoke test: the default board boots and reports at least one driver.
 */
#include "scenario.h"

namespace boardsim::testing {
namespace {

TEST(SataPortPage, DefaultBoardBoots) {
  BootReport report = Boot(DefaultBoardText());
  EXPECT_FALSE(report.drivers.empty());
}

}  // namespace
}  // namespace boardsim::testing
