// The console UARTs share one sink: it keeps the bytes they send, in order, and names the UART
// the firmware wrote to first, whatever that write did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pl011_uart.h"
#include "devices/uart16550.h"

namespace boardsim {
namespace {

enum class Uart { kPl011, k16550 };

// One step of a row, with the offset counted from the UART's own base.
struct Access {
  Uart uart;
  bool write;
  uint64_t offset;
  unsigned width;
  // Has a default so that rows can leave it out for reads.
  uint64_t value = 0;
};

// The sink is declared before the UARTs because both are built with it, and members are
// initialized in order of declaration.
struct TwoUarts {
  std::string sent;
  ConsoleSink console{sent};
  Pl011Uart pl011{0x9000000, console};
  Uart16550 uart16550{0x3F8, console};

  void Do(const Access &access) {
    // The cast gives both branches one type; without it the two unrelated UART classes have no
    // common type to choose.
    MmioDevice &device = access.uart == Uart::kPl011 ? static_cast<MmioDevice &>(pl011) : uart16550;
    if (access.write) device.Write(access.offset, access.width, access.value);
    else device.Read(access.offset, access.width);
  }
};

constexpr auto P = Uart::kPl011;
constexpr auto U = Uart::k16550;
constexpr bool kRead = false, kWrite = true;

// Naming and sending are separate. In the third row the 16550's line-control write names it,
// though only the PL011 sends a byte. In the last row 'a' stays in the disabled PL011, so it is
// named while just "x" leaves.
TEST(ConsoleSink, NamesTheFirstUartWrittenAndKeepsWhatLeft) {
  struct Case {
    const char *why;
    std::vector<Access> accesses;
    const char *named;
    const char *sent;
  } cases[] = {
      {"nothing touched", {}, "", ""},
      {"status polls are no writes", {{P, kRead, Pl011Uart::kFR, 4}, {U, kRead, 5, 1}}, "", ""},
      {"16550 set-up, then a PL011 byte",
       {{U, kWrite, 3, 1, 0x03}, {P, kWrite, Pl011Uart::kCR, 4, 0x301}, {P, kWrite, Pl011Uart::kDR, 4, 'a'}},
       "16550", "a"},
      {"PL011 polled, then the 16550 sends, then the PL011",
       {{P, kRead, Pl011Uart::kFR, 4}, {U, kWrite, 0, 1, 'x'}, {P, kWrite, Pl011Uart::kCR, 4, 0x301},
        {P, kWrite, Pl011Uart::kDR, 4, 'y'}},
       "16550", "xy"},
      {"a write the PL011 refuses still names it",
       {{P, kWrite, Pl011Uart::kCR, 2, 0}, {U, kWrite, 0, 1, 'x'}}, "pl011", "x"},
      {"a byte waiting in the disabled PL011 names it",
       {{P, kWrite, Pl011Uart::kDR, 4, 'a'}, {U, kWrite, 0, 1, 'x'}}, "pl011", "x"},
  };
  for (const auto &c : cases) {
    // The name sticks once set, so each row needs its own pair.
    TwoUarts uarts;
    for (const Access &access : c.accesses) uarts.Do(access);
    EXPECT_STREQ(uarts.console.firstWritten(), c.named) << c.why;
    EXPECT_EQ(uarts.sent, c.sent) << c.why;
  }
}

}  // namespace
}  // namespace boardsim
