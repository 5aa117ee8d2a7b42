// The 16550 as its data sheet describes it: LCR.DLAB switches offsets 0 and 1 between the
// transmit/receive and interrupt-enable registers and the divisor latch; the transmitter is
// empty again at once, unless the UART is stuck.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devices/uart16550.h"

namespace boardsim {
namespace {

constexpr uint64_t kData = 0, kIer = 1, kFifo = 2, kLcr = 3, kLsr = 5;

struct Uart16550Fixture {
  std::string sent;
  ConsoleSink console{sent};
  Uart16550 uart{0x3F8, console};

  // Accesses the register answers: none of them is refused.
  uint8_t Read(uint64_t offset) {
    uint64_t refused = uart.refusals();
    uint64_t value = uart.Read(offset, 1);
    EXPECT_EQ(uart.refusals(), refused) << offset;
    return uint8_t(value);
  }
  void Write(uint64_t offset, uint8_t value) {
    uint64_t refused = uart.refusals();
    uart.Write(offset, 1, value);
    EXPECT_EQ(uart.refusals(), refused) << offset;
  }
};

// Each row writes offsets 0 and 1 under one LCR value and reads them back under another.
TEST(Uart16550, DivisorLatchAccessBitSwitchesOffsetsZeroAndOne) {
  struct Case {
    const char *why;
    uint8_t lcrWrite, lcrRead;
    const char *sent;
    uint8_t offset0, offset1;  // read back with lcrRead
  } cases[] = {
      {"DLAB set: divisor latch written, nothing sent", 0x83, 0x83, "", 0x0C, 0x05},
      {"DLAB set, read with it clear: receive buffer and untouched IER", 0x83, 0x03, "", 0x00, 0x00},
      {"DLAB clear: byte sent, IER written", 0x03, 0x03, "\x0C", 0x00, 0x05},
      {"DLAB clear, read with it set: the untouched latch", 0x03, 0x83, "\x0C", 0x00, 0x00},
      {"only bit 7 is DLAB", 0x7F, 0x7F, "\x0C", 0x00, 0x05},
  };
  for (const auto &c : cases) {
    Uart16550Fixture f;
    f.Write(kLcr, c.lcrWrite);
    f.Write(kData, 0x0C);
    f.Write(kIer, 0x05);
    f.Write(kLcr, c.lcrRead);
    EXPECT_EQ(f.sent, c.sent) << c.why;
    EXPECT_EQ(f.Read(kData), c.offset0) << c.why;
    EXPECT_EQ(f.Read(kIer), c.offset1) << c.why;
    EXPECT_EQ(f.Read(kLcr), c.lcrRead) << c.why;
  }
}

TEST(Uart16550, DivisorAndInterruptEnableAreKeptApart) {
  Uart16550Fixture f;
  f.Write(kIer, 0x01);
  f.Write(kLcr, 0x80);
  f.Write(kData, 0x01);  // 115200 baud
  f.Write(kIer, 0x00);
  f.Write(kLcr, 0x03);
  EXPECT_EQ(f.Read(kIer), 0x01);
  f.Write(kLcr, 0x83);
  EXPECT_EQ(f.Read(kData), 0x01);
  EXPECT_EQ(f.Read(kIer), 0x00);
  EXPECT_EQ(f.sent, "");
  const std::map<std::string, uint64_t> written = {{"dll", 0x01}, {"dlm", 0x00}, {"ier", 0x01}, {"lcr", 0x83}};
  EXPECT_EQ(f.uart.written(), written);
}

// Offset 2 reads as the interrupt identification register, whose top bits show the FIFOs on.
TEST(Uart16550, InterruptIdentificationShowsFifoEnable) {
  for (auto [fcr, iir] : {std::pair<uint8_t, uint8_t>{0x00, 0x01}, {0x07, 0xC1}, {0x06, 0x01}, {0xC1, 0xC1}}) {
    Uart16550Fixture f;
    f.Write(kFifo, fcr);
    EXPECT_EQ(f.Read(kFifo), iir) << int(fcr);
  }
}

TEST(Uart16550, StuckTransmitterNeverEmptiesAndSendsNothing) {
  for (bool stuck : {false, true}) {
    Uart16550Fixture f;
    f.uart.SetStuck(stuck);
    f.Write(kLcr, 0x03);
    f.Write(kData, 'x');
    EXPECT_EQ(f.sent, stuck ? "" : "x");
    EXPECT_EQ(f.Read(kLsr), stuck ? 0x00 : 0x60);
  }
}

TEST(Uart16550, OnlyByteAccessesAreAnswered) {
  Uart16550Fixture f;
  for (unsigned width : {2u, 4u, 8u}) {
    EXPECT_EQ(f.uart.Read(kLsr, width), AllOnes(width)) << width;
    f.uart.Write(kData, width, 'x');
  }
  EXPECT_EQ(f.uart.refusals(), 6u);
  EXPECT_EQ(f.sent, "");
}

}  // namespace
}  // namespace boardsim
