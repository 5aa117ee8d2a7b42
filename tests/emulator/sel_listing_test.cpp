/*
 * Checks the text listing of an event log, one line per record, with the severity read from the
 * record's own text.
 */
#include <gtest/gtest.h>

#include "report/sel_listing.h"

namespace boardsim {
namespace {

// Record 26 prints as hexadecimal 1a, a text without a severity field gives Unknown, a tab is
// escaped, and a trailing newline is not doubled.
TEST(SelListing, OneLinePerRecordWithNumberTimeSeverityAndText) {
  BmcLog log;
  ClockTime time;  // 2024-03-05 07:08:09
  log.eventLog.push_back({1, time, "BIOS,<Admin><Local><2024-03-05 07:08:09><Error>m, EvtCode:21700BE1.\n"});
  log.eventLog.push_back({26, time, "cut\tshort"});
  EXPECT_EQ(SelListing(log),
            "   1 | 03/05/2024 | 07:08:09 | Error   | BIOS,<Admin><Local><2024-03-05 07:08:09><Error>m, "
            "EvtCode:21700BE1.\n"
            "  1a | 03/05/2024 | 07:08:09 | Unknown | cut\\x09short\n");
}

TEST(SelListing, EmptyLogListsNothing) { EXPECT_EQ(SelListing(BmcLog{}), ""); }

}  // namespace
}  // namespace boardsim
