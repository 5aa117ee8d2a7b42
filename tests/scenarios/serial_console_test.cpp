// The board-aware serial console: UART choice, register programming and output.
#include "scenario.h"

namespace boardsim::testing {
namespace serial_console_test {
namespace {

constexpr uint64_t kPl011 = 0x94080000ull;
constexpr uint64_t k16550 = 0x3F00002F8ull;
constexpr uint64_t kOutputSwitch = 0x700A0F80388ull;

struct Write {
  uint64_t address;
  uint64_t value;
  bool operator==(const Write &) const = default;
};

std::vector<Write> WritesIn(const BootReport &report, uint64_t begin, uint64_t end) {
  std::vector<Write> writes;
  for (const auto &event : MmioIn(report, begin, end)) {
    if (event.kind == TraceKind::MmioWrite) writes.push_back({event.address, event.value});
  }
  return writes;
}

std::string Board(uint32_t type, const std::string &console, const std::string &order = "\"BootRecordSeedDxe\", \"PinDirectionDxe\"") {
  return "[platform]\nboard_type = " + std::to_string(type) + "\n" + console + "\n[boot]\norder = [" + order +
         "]\nunload = []\n";
}

// The PL011 is programmed once; later images find it set up identically and write nothing.
TEST(SerialConsole, Pl011DefaultsProgrammedOnceInOrder) {
  BootReport report = Boot(Board(5, ""));
  std::vector<Write> expected = {{kPl011 + 0x30, 0},     {kPl011 + 0x24, 108}, {kPl011 + 0x28, 32},
                                 {kPl011 + 0x2C, 0x70},  {kPl011 + 0x04, 0},   {kPl011 + 0x30, 0x301}};
  EXPECT_EQ(WritesIn(report, kPl011, kPl011 + 0x1000), expected);
}

struct Pl011Case {
  const char *console;
  uint64_t ibrd, fbrd, lcrh;  // ibrd 0: no register written at all
};

TEST(SerialConsole, Pl011SettingsDecoding) {
  const Pl011Case cases[] = {
      {"baud_code = 1\ndata_bits = 7\nparity = 3\nstop_bits = 1", 217, 0, 0x50},  // parity ignored
      {"baud_code = 2\ndata_bits = 8\nparity = 1\nstop_bits = 1", 651, 2, 0x70},
      {"baud_code = 9\ndata_bits = 6\nparity = 0\nstop_bits = 3", 108, 32, 0x30},  // stop bits 3 -> 1
      {"baud_code = 0\ndata_bits = 5\nparity = 1\nstop_bits = 0", 108, 32, 0x10},  // stop bits 0 -> 1
      {"data_bits = 9", 108, 32, 0x70},
      {"data_bits = 0", 108, 32, 0x70},
      {"stop_bits = 2", 0, 0, 0},  // refused: the UART is left as it was
  };
  for (const auto &c : cases) {
    BootReport report = Boot(Board(24, std::string("[console]\n") + c.console));
    auto writes = WritesIn(report, kPl011, kPl011 + 0x1000);
    if (c.ibrd == 0) {
      EXPECT_TRUE(writes.empty()) << c.console;
      continue;
    }
    ASSERT_EQ(writes.size(), 6u) << c.console;
    EXPECT_EQ(writes[1].value, c.ibrd) << c.console;
    EXPECT_EQ(writes[2].value, c.fbrd) << c.console;
    EXPECT_EQ(writes[3].value, c.lcrh) << c.console;
  }
}

struct Uart16550Case {
  const char *console;
  uint64_t lcr, divisor;
};

// Every image reprograms the 16550, always in the same order.
TEST(SerialConsole, Uart16550RegisterSequence) {
  const Uart16550Case cases[] = {
      {"", 3, 1},
      {"[console]\nbaud_code = 2", 3, 6},
      {"[console]\nbaud_code = 1\ndata_bits = 7", 2, 2},
      {"[console]\ndata_bits = 9", 3, 1},
      {"[console]\ndata_bits = 5\nstop_bits = 2\nparity = 3", 0, 1},  // parity and stop bits unused
  };
  for (const auto &c : cases) {
    BootReport report = Boot(Board(0x13, c.console, "\"BootRecordSeedDxe\""));
    std::vector<Write> expected = {{k16550 + 3, c.lcr},        {k16550 + 2, 7},       {k16550 + 3, c.lcr | 0x80},
                                   {k16550 + 0, c.divisor},    {k16550 + 1, 0},       {k16550 + 3, c.lcr},
                                   {k16550 + 1, 0}};
    EXPECT_EQ(WritesIn(report, k16550, k16550 + 8), expected) << c.console;
  }
}

// Each message reads the output switch once and goes out byte by byte, waiting for the
// transmitter before and after every byte.
TEST(SerialConsole, MessagesGoOutWholeWithTheSwitchReadEachTime) {
  BootReport report = Boot(Board(0x13, "", "\"PinDirectionDxe\""));
  EXPECT_EQ(report.consoleText, "Set GPIO direction finished.\n");
  EXPECT_EQ(MmioIn(report, kOutputSwitch, kOutputSwitch + 4).size(), 1u);
  size_t lsrReads = 0, thrWrites = 0;
  for (const auto &event : MmioIn(report, k16550, k16550 + 8)) {
    if (event.address == k16550 + 5) lsrReads++;
    if (event.address == k16550 && event.kind == TraceKind::MmioWrite) thrWrites++;
  }
  EXPECT_EQ(lsrReads, 2 * report.consoleText.size());
  EXPECT_EQ(thrWrites, report.consoleText.size() + 1);  // + the divisor latch at set-up
}

TEST(SerialConsole, SwitchedOffConsoleSendsNothingAndTouchesNoUart) {
  BootReport report = Boot("[platform]\nboard_type = 0x13\nconsole_output = false\n[boot]\norder = "
                           "[\"PinDirectionDxe\"]\nunload = []\n");
  EXPECT_EQ(report.consoleText, "");
  EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_SUCCESS);
  for (const auto &event : MmioIn(report, k16550, k16550 + 8)) {
    EXPECT_NE(event.address, k16550 + 5) << "the line status must not be polled with the console off";
  }
}

}  // namespace
}  // namespace serial_console_test
}  // namespace boardsim::testing
