// Board identification as every image sees it: the board-type fold, the console-UART class
// and the per-image cache.
#include <set>

#include "scenario.h"

namespace boardsim::testing {
namespace {

constexpr uint64_t kBoardTypeWord = 0x700A0F804DCull;

std::string BoardWithType(uint32_t word, const char *order) {
  return "[platform]\nboard_type_word = " + std::to_string(word) + "\n[boot]\norder = [" + order + "]\nunload = []\n";
}

// Every board type: the nine PL011 boards get the PL011 console, everything else (0xFF and
// the folded 0x34 included) the 16550-compatible one.
TEST(BoardIdentification, ConsoleClassOfEveryBoardType) {
  const std::set<uint32_t> pl011Boards = {5, 7, 8, 9, 10, 24, 32, 80, 81};
  for (uint32_t type = 0; type <= 0xFF; type++) {
    BootReport report = Boot(BoardWithType(type, "\"BootRecordSeedDxe\""));
    EXPECT_EQ(report.consoleUart, pl011Boards.count(type) ? "pl011" : "16550") << "board type " << type;
  }
}

struct TypeCase {
  uint32_t word;
  const char *uart;
  EFI_STATUS gpio;  // only board type 0x13 sets up its GPIO lines
};

TEST(BoardIdentification, OnlyTheLowByteCountsAnd0x34ReadsAs1) {
  const TypeCase cases[] = {
      {0x34, "16550", EFI_UNSUPPORTED},       // folded to 1
      {0x12345605, "pl011", EFI_UNSUPPORTED}, // type 5, upper bytes ignored
      {0xABCDEF13, "16550", EFI_SUCCESS},     // type 0x13
      {0x113, "16550", EFI_SUCCESS},
      {0xFF, "16550", EFI_UNSUPPORTED},
  };
  for (const auto &c : cases) {
    BootReport report = Boot(BoardWithType(c.word, "\"PinDirectionDxe\""));
    EXPECT_EQ(report.consoleUart, c.uart) << std::hex << c.word;
    EXPECT_EQ(Driver(report, "PinDirectionDxe").status, c.gpio) << std::hex << c.word;
  }
}

// An identified type is read once per image and then cached; an unidentified one (0xFF)
// is read again at every query.
// Loaded as the shell does: the board has no USB devices, which would hold the probe back.
TEST(BoardIdentification, EachImageCachesAnIdentifiedType) {
  const char *order = "\"BootRecordSeedDxe\", \"PinDirectionDxe\", \"ModemProbeDxe\"";
  const std::string shell = "dispatch = \"shell\"\n";
  EXPECT_EQ(MmioIn(Boot(BoardWithType(0x13, order) + shell), kBoardTypeWord, kBoardTypeWord + 4).size(), 3u);
  // Unidentified: console set-up and the entry point of each of the two board-specific
  // drivers each read the block.
  EXPECT_EQ(MmioIn(Boot(BoardWithType(0xFF, order) + shell), kBoardTypeWord, kBoardTypeWord + 4).size(), 5u);
}

}  // namespace
}  // namespace boardsim::testing
