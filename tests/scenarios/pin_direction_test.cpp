// GPIO direction set-up on the board that needs it.
#include "scenario.h"

namespace boardsim::testing {
namespace pin_direction_test {
namespace {

constexpr uint64_t kControl = 0x201120004ull;
constexpr uint64_t kDirection = 0x94100004ull;

std::string Board(uint32_t type, uint32_t control, uint32_t direction) {
  return "name = \"gpio\"\n[platform]\nboard_type = " + std::to_string(type) + "\n[memory_words]\n\"0x201120004\" = " +
         std::to_string(control) + "\n\"0x94100004\" = " + std::to_string(direction) +
         "\n[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n";
}

// The accesses to both GPIO registers, in the order the driver made them.
std::vector<TraceEvent> GpioAccesses(const BootReport &report) {
  std::vector<TraceEvent> ordered;
  for (const auto &event : report.traces[0].events) {
    if ((event.kind == TraceKind::MmioRead || event.kind == TraceKind::MmioWrite) &&
        (event.address == kControl || event.address == kDirection)) {
      ordered.push_back(event);
    }
  }
  return ordered;
}

struct GpioCase {
  uint32_t control, direction;            // before
  uint32_t controlAfter, directionAfter;  // after
};

TEST(PinDirection, SixAccessesInOrderKeepingOtherBits) {
  const GpioCase cases[] = {
      {0x00001000, 0x00000001, 0x00000000, 0x00000002},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFEFFF, 0xFFFFFFFE},
      {0x00000000, 0x00000002, 0x00000000, 0x00000002},  // already right: still written
      {0x12345678, 0x87654321, 0x12344678, 0x87654322},
  };
  for (const auto &c : cases) {
    BootReport report = Boot(Board(0x13, c.control, c.direction));
    auto accesses = GpioAccesses(report);
    ASSERT_EQ(accesses.size(), 6u);
    const std::pair<TraceKind, uint64_t> order[] = {
        {TraceKind::MmioRead, kControl},    {TraceKind::MmioWrite, kControl},   {TraceKind::MmioRead, kDirection},
        {TraceKind::MmioWrite, kDirection}, {TraceKind::MmioRead, kDirection}, {TraceKind::MmioWrite, kDirection}};
    for (size_t i = 0; i < 6; i++) {
      EXPECT_EQ(accesses[i].kind, order[i].first) << i;
      EXPECT_EQ(accesses[i].address, order[i].second) << i;
      EXPECT_EQ(accesses[i].width, 4) << i;
    }
    EXPECT_EQ(accesses[1].value, c.controlAfter);
    EXPECT_EQ(accesses[3].value, c.direction & ~1u);  // bit 0 drops first, on its own
    EXPECT_EQ(accesses[5].value, c.directionAfter);
    EXPECT_EQ(report.consoleText, "Set GPIO direction finished.\n");
    EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_SUCCESS);
  }
}

TEST(PinDirection, OtherBoardsTouchNothing) {
  for (uint32_t type : {0x34u, 0xFFu, 0x05u, 0x12u, 0x14u, 0x01u}) {
    BootReport report = Boot(Board(type, 0x1000, 1));
    EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_UNSUPPORTED) << type;
    EXPECT_TRUE(GpioAccesses(report).empty()) << type;
    EXPECT_EQ(report.consoleText, "") << type;
  }
}

// The driver caches the board type in its globals. The shared cache's boot of board 0x13 leaves
// 0x13 cached; a cache made afterwards must still start the driver from its first state, or it
// would set up the GPIO pins of a board that has none.
TEST(PinDirection, ACacheMadeAfterEarlierBootsStartsTheDriverFresh) {
  ASSERT_EQ(Driver(Boot(Board(0x13, 0x1000, 1)), "PinDirectionDxe").status, EFI_SUCCESS);
  ImageCache cache(BOARDSIM_TEST_IMAGE_DIR);
  BootReport report = RunBoard(testing::Board(Board(0x14, 0x1000, 1)), cache);
  EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_UNSUPPORTED);
  EXPECT_TRUE(GpioAccesses(report).empty());
}

}  // namespace
}  // namespace pin_direction_test
}  // namespace boardsim::testing
