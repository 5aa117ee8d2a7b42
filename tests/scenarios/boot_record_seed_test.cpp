// The volatile "OemBootData" record.
#include "scenario.h"

#include "core/efi_guid.h"

namespace boardsim::testing {
namespace {

constexpr uint64_t kFirstMarker = 0x204590000ull;
constexpr uint64_t kSecondMarker = 0x2045A0000ull;

// byte0 and byte1 are the first two bytes of the record, and secondRead tells whether the second
// marker word may be read at all.
struct SeedCase {
  bool flag;
  uint32_t first, second;
  uint8_t byte0, byte1;
  bool secondRead;
};

// Byte 0 follows the flag alone. Byte 1 is 1 when either word holds 0x41413535, so the second word
// matters only when the first does not match.
TEST(BootRecordSeed, RecordFromFlagAndMarker) {
  const SeedCase cases[] = {
      {false, 0, 0, 0, 0, true},
      {true, 0, 0x41413535, 1, 1, true},
      {false, 0x41413535, 0, 0, 1, false},  // found in the first word: the second is not read
      {false, 0x35354141, 0x35354141, 0, 0, true},  // the characters in the other order are no marker
      {true, 0x41413535, 0x41413535, 1, 1, false},
  };
  for (const auto &c : cases) {
    // The addresses in the text must stay equal to kFirstMarker and kSecondMarker, or the read
    // counts below would watch other words.
    BootReport report = Boot("[platform]\nboard_type = 0x13\n[pcd]\nPcdOemBootFlag = " + std::string(c.flag ? "true" : "false") +
                             "\n[memory_words]\n\"0x204590000\" = " + std::to_string(c.first) +
                             "\n\"0x2045A0000\" = " + std::to_string(c.second) +
                             "\n[boot]\norder = [\"BootRecordSeedDxe\"]\nunload = []\n");
    const Variable *record = FindVariable(report, u"OemBootData");
    // Ends the test here when the record is missing, before the pointer is used.
    ASSERT_NE(record, nullptr);
    // The record is 32 bytes long, and the 30 after the first two must be zero.
    std::vector<uint8_t> expected(32, 0);
    expected[0] = c.byte0;
    expected[1] = c.byte1;
    EXPECT_EQ(record->data, expected);
    EXPECT_EQ(record->attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
    EXPECT_EQ(GuidText(record->guid), "1ead5642-2a7c-4dc4-ba83-7bbdcb504fb2");
    EXPECT_EQ(MmioIn(report, kFirstMarker, kFirstMarker + 4).size(), 1u);
    // Counts accesses within the four bytes of the second word, so a needless read shows even when
    // the record is right.
    EXPECT_EQ(MmioIn(report, kSecondMarker, kSecondMarker + 4).size(), c.secondRead ? 1u : 0u);
    EXPECT_EQ(Driver(report, "BootRecordSeedDxe").status, EFI_SUCCESS);
  }
}

TEST(BootRecordSeed, FailedWriteIsReportedButNotFatal) {
  // The write is made to fail, which must leave one console line and no record, while the driver
  // still reports success.
  BootReport report = Boot("[platform]\nboard_type = 0x13\n[fail]\nSetVariable = [1]\n"
                           "[boot]\norder = [\"BootRecordSeedDxe\"]\nunload = []\n");
  EXPECT_EQ(report.consoleText, "SetVariable OemBootData fail!\n");
  EXPECT_EQ(Driver(report, "BootRecordSeedDxe").status, EFI_SUCCESS);
  EXPECT_EQ(FindVariable(report, u"OemBootData"), nullptr);
}

// The record is volatile: a reset clears it and the next boot writes it afresh.
TEST(BootRecordSeed, WrittenAgainAfterEveryReset) {
  // The resets key is appended after [boot], so it belongs to that table.
  BootReport report = Boot("[platform]\nboard_type = 0x13\n[boot]\norder = [\"BootRecordSeedDxe\"]\nunload = []\n"
                           "resets = 2\n");
  EXPECT_EQ(Calls(report, "SetVariable", 2).size(), 1u);
  ASSERT_NE(FindVariable(report, u"OemBootData"), nullptr);
}

}  // namespace
}  // namespace boardsim::testing
