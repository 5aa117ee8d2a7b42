// The PL011 as the ARM reference manual describes it: reset state, the transmit FIFO (32 deep
// with LCR_H.FEN, a one-byte holding register without), and bytes leaving only while both
// CR.UARTEN and CR.TXE are set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pl011_uart.h"

namespace boardsim {
namespace pl011_uart_test {
namespace {

using U = Pl011Uart;
constexpr uint32_t kFen = 0x10;
constexpr uint32_t kEnabled = U::kCrUarten | U::kCrTxe;

struct Pl011Fixture {
  std::string sent;
  ConsoleSink console{sent};
  Pl011Uart uart{0x9000000, console};

  // Accesses the register answers: none of them is refused.
  uint64_t Read(uint64_t offset) {
    uint64_t refused = uart.refusals();
    uint64_t value = uart.Read(offset, 4);
    EXPECT_EQ(uart.refusals(), refused) << offset;
    return value;
  }
  void Write(uint64_t offset, uint32_t value) {
    uint64_t refused = uart.refusals();
    uart.Write(offset, 4, value);
    EXPECT_EQ(uart.refusals(), refused) << offset;
  }
};

TEST(Pl011Uart, ResetStateHasTransmitterAndReceiverOnButTheUartOff) {
  Pl011Fixture f;
  EXPECT_EQ(f.Read(U::kCR), 0x300u);
  EXPECT_EQ(f.Read(U::kFR), U::kFrTxfe | U::kFrRxfe);
  EXPECT_EQ(f.Read(U::kLCRH), 0u);
}

// Bytes written while the UART is off wait in the FIFO until both enable bits are set.
TEST(Pl011Uart, BytesLeaveOnlyWithUartAndTransmitterEnabled) {
  struct Case {
    const char *why;
    uint32_t cr;
    bool sends;
  } cases[] = {
      {"reset value: transmitter on, UART off", 0x300, false},
      {"UART on, transmitter off", U::kCrUarten, false},
      {"both on", kEnabled, true},
      {"both on with the receiver", kEnabled | 0x200, true},
      {"transmitter on only", U::kCrTxe, false},
  };
  for (const auto &c : cases) {
    Pl011Fixture f;
    f.Write(U::kLCRH, kFen);
    f.Write(U::kCR, c.cr);
    f.Write(U::kDR, 'a');
    f.Write(U::kDR, 'b');
    EXPECT_EQ(f.sent, c.sends ? "ab" : "") << c.why;
    EXPECT_EQ((f.Read(U::kFR) & U::kFrTxfe) != 0, c.sends) << c.why;
    f.Write(U::kCR, kEnabled);
    EXPECT_EQ(f.sent, "ab") << c.why << ": enabling sends what waited, in order";
    EXPECT_EQ(f.Read(U::kFR), U::kFrTxfe | U::kFrRxfe) << c.why;
  }
}

// With the UART off the FIFO fills: TXFF at its depth, and further bytes are lost.
TEST(Pl011Uart, FullFifoSetsTxffAndDropsFurtherBytes) {
  struct Case {
    const char *why;
    uint32_t lcrH;
    size_t depth;
  } cases[] = {
      {"FIFO enabled", kFen, 32},
      {"FIFO disabled: one-byte holding register", 0, 1},
      {"other line-control bits leave the FIFO off", 0x60, 1},
  };
  for (const auto &c : cases) {
    Pl011Fixture f;
    f.Write(U::kLCRH, c.lcrH);
    f.Write(U::kCR, 0);
    for (size_t i = 0; i + 1 < c.depth; i++) f.Write(U::kDR, 'a' + i % 26);
    EXPECT_EQ(f.Read(U::kFR) & (U::kFrTxff | U::kFrTxfe), c.depth == 1 ? U::kFrTxfe : 0u) << c.why;
    f.Write(U::kDR, 'z');
    EXPECT_EQ(f.Read(U::kFR) & (U::kFrTxff | U::kFrTxfe), U::kFrTxff) << c.why;
    f.Write(U::kDR, '!');
    f.Write(U::kCR, kEnabled);
    EXPECT_EQ(f.sent.size(), c.depth) << c.why;
    EXPECT_EQ(f.sent.back(), 'z') << c.why << ": the byte written to a full FIFO is lost";
  }
}

// A stuck UART keeps its FIFO: the firmware sees it fill and stay full.
TEST(Pl011Uart, StuckUartNeverDrains) {
  Pl011Fixture f;
  f.uart.SetStuck(true);
  f.Write(U::kCR, kEnabled);
  f.Write(U::kDR, 'x');
  EXPECT_EQ(f.sent, "");
  EXPECT_EQ(f.Read(U::kFR) & U::kFrTxff, U::kFrTxff);
}

// Registers keep only their implemented bits; DR alone also answers byte accesses.
TEST(Pl011Uart, RegistersKeepTheirImplementedBitsAndWidths) {
  struct Case {
    uint64_t offset;
    uint32_t written, read;
  } cases[] = {
      {U::kIBRD, 0xFFFFFFFF, 0xFFFF},
      {U::kFBRD, 0xFFFFFFFF, 0x3F},
      {U::kLCRH, 0xFFFFFFFF, 0xFF},
      {U::kCR, 0xFFFFFFFF, 0xFF87},
  };
  for (const auto &c : cases) {
    Pl011Fixture f;
    f.Write(c.offset, c.written);
    EXPECT_EQ(f.Read(c.offset), c.read) << c.offset;
    EXPECT_EQ(f.uart.Read(c.offset, 1), 0xFFu) << c.offset;
    f.uart.Write(c.offset, 2, 0);
    EXPECT_EQ(f.uart.refusals(), 2u) << c.offset;
    EXPECT_EQ(f.Read(c.offset), c.read) << c.offset << ": the refused write changed nothing";
  }
  Pl011Fixture f;
  f.Write(U::kCR, kEnabled);
  f.uart.Write(U::kDR, 1, 'q');
  EXPECT_EQ(f.sent, "q");
  EXPECT_EQ(f.uart.refusals(), 0u);
  EXPECT_EQ(f.uart.Read(0x40, 4), 0xFFFFFFFFu) << "no register there";
  EXPECT_EQ(f.uart.refusals(), 1u);
}

}  // namespace
}  // namespace pl011_uart_test
}  // namespace boardsim
