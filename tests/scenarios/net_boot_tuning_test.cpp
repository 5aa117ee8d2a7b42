// Network boot defaults from the OEM configuration record.
#include <cstdio>

#include "scenario.h"

namespace boardsim::testing {
namespace {

// Each boot gives the driver a configuration variable built by OemConfig, or none, and reads back
// the two PCDs it sets. A record that can be read has its two fields judged separately, so one may
// be refused while the other is taken. A record that is missing or too large puts the driver on
// its default path, which is also where the channel flag gets written.
constexpr uint64_t kFourChannelFlag = 0x700A0F812C4ull;

// An "OemConfig1" variable of `size` bytes with the two fields set (where they fit).
std::string OemConfig(size_t size, uint16_t duid, uint8_t retry) {
  std::vector<uint8_t> bytes(size, 0);
  // The two-byte field needs at least 224 bytes and the retry byte at least 253. A 200-byte record
  // therefore holds neither and consists of zeros.
  if (size > 0xDF) {
    bytes[0xDE] = uint8_t(duid);
    bytes[0xDF] = uint8_t(duid >> 8);
  }
  if (size > 0xFC) bytes[0xFC] = retry;
  std::string hex;
  // Two hex digits and the terminating NUL.
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", b);
    hex += pair;
  }
  return "[[variable]]\nname = \"OemConfig1\"\nguid = \"65363759-86f3-48d2-a0b3-8a70292313b0\"\nattributes = 7\n"
         "data = \"" + hex + "\"\n";
}

// The DUID type is preset to 7, a value no case supplies in its record, so a final 7 shows that
// the driver refused the field and left the PCD alone.
BootReport BootTuning(const std::string &variables, uint32_t boardType = 0x13) {
  return Boot("[platform]\nboard_type = " + std::to_string(boardType) + "\n[pcd]\nPcdDhcp6DuidType = 7\n" + variables +
              "[boot]\norder = [\"NetBootTuningDxe\"]\nunload = []\n");
}

uint64_t Pcd(const BootReport &report, const std::string &name) {
  for (const auto &[pcd, value] : report.pcds) {
    if (pcd == name) return value;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, which a function returning a value
  // needs; the 0 is just a filler.
  ADD_FAILURE() << "no PCD " << name;
  return 0;
}

struct TuningCase {
  const char *what;
  std::string variables;
  uint64_t duid, retry;
  const char *console;
};

TEST(NetBootTuning, DuidTypeAndRetryCountRules) {
  // DUID types 1, 3 and 4 are taken and 2 is refused. 0x0103 must be refused too, although its low
  // byte alone would pass as 3. Retry counts 1 to 3 are taken, while 0, 4 and 0xFF end as 4. A
  // record of 1024 bytes is still read; at 1025 the read fails and both settings become 4.
  const TuningCase cases[] = {
      {"missing variable", "", 4, 4,
       "[NetBootTuningEntry]Get OemConfigData1 Status Not Found\nDHCP RETRY Times Default!\nPcdDhcp6DuidType = 4\n"},
      {"DUID-EN refused", OemConfig(1024, 2, 1), 7, 1,
       "IPv6DuidType is invalid!\nDHCP retry number = 1\nPcdDhcp6DuidType = 7\n"},
      {"DUID-LL taken", OemConfig(1024, 3, 3), 3, 3, "DHCP retry number = 3\nPcdDhcp6DuidType = 3\n"},
      {"whole 16 bits compared", OemConfig(1024, 0x0103, 2), 7, 2,
       "IPv6DuidType is invalid!\nDHCP retry number = 2\nPcdDhcp6DuidType = 7\n"},
      {"retry 4 is the default anyway", OemConfig(1024, 1, 4), 1, 4, "DHCP RETRY Times Default!\nPcdDhcp6DuidType = 1\n"},
      {"retry 0", OemConfig(1024, 4, 0), 4, 4, "DHCP RETRY Times Default!\nPcdDhcp6DuidType = 4\n"},
      {"retry 0xFF", OemConfig(1024, 4, 0xFF), 4, 4, "DHCP RETRY Times Default!\nPcdDhcp6DuidType = 4\n"},
      {"200-byte record", OemConfig(200, 3, 3), 7, 4,
       "IPv6DuidType is invalid!\nDHCP RETRY Times Default!\nPcdDhcp6DuidType = 7\n"},
      {"1025-byte record", OemConfig(1025, 3, 3), 4, 4,
       "[NetBootTuningEntry]Get OemConfigData1 Status Buffer Too Small\nDHCP RETRY Times Default!\n"
       "PcdDhcp6DuidType = 4\n"},
  };
  for (const auto &c : cases) {
    BootReport report = BootTuning(c.variables);
    EXPECT_EQ(report.consoleText, c.console) << c.what;
    EXPECT_EQ(Pcd(report, "PcdDhcp6DuidType"), c.duid) << c.what;
    EXPECT_EQ(Pcd(report, "PcdDhcpRetryCount"), c.retry) << c.what;
    EXPECT_EQ(Driver(report, "NetBootTuningDxe").status, EFI_SUCCESS) << c.what;
  }
}

// Only the platform defaults record the channel count.
TEST(NetBootTuning, FourChannelFlagOnlyOnTheDefaultPath) {
  // Returns every value recorded at the flag, so the comparisons below also fail if it is written
  // twice.
  auto flagWrites = [](const BootReport &report) {
    std::vector<uint64_t> values;
    for (const auto &event : MmioIn(report, kFourChannelFlag, kFourChannelFlag + 4)) values.push_back(event.value);
    return values;
  };
  EXPECT_EQ(flagWrites(BootTuning("", 0x13)), std::vector<uint64_t>{1});
  EXPECT_EQ(flagWrites(BootTuning("", 0x38)), std::vector<uint64_t>{1});
  EXPECT_EQ(flagWrites(BootTuning("", 0x14)), std::vector<uint64_t>{0});
  // Board type 0x13 would get a 1 on the default path, so an empty list shows that a readable
  // record skips that write.
  EXPECT_TRUE(flagWrites(BootTuning(OemConfig(1024, 3, 3), 0x13)).empty());
}

}  // namespace
}  // namespace boardsim::testing
