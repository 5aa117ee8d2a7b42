// An ARM PL011 UART as the console sees it: the transmit FIFO with its flags, the baud
// divisors, line control and control registers. Bytes leave the FIFO only while the UART
// and its transmitter are enabled; what leaves is captured as the console transcript.
#pragma once

#include <vector>

#include "console_sink.h"
#include "mmio_device.h"

namespace boardsim {

class Pl011Uart : public MmioDevice {
 public:
  Pl011Uart(uint64_t base, ConsoleSink &console) : MmioDevice(base, 0x1000), console_(console) {}
  const char *name() const override { return "pl011"; }
  // How reports name the console when it is this UART.
  static constexpr const char *kConsoleName = "pl011";

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  Entries entries() override { return DirectEntries<Pl011Uart>(); }

  // A stuck UART never drains its FIFO, so it fills and stays full.
  void SetStuck(bool stuck) { stuck_ = stuck; }

  static constexpr uint64_t kDR = 0x00, kECR = 0x04, kFR = 0x18, kIBRD = 0x24, kFBRD = 0x28, kLCRH = 0x2C,
                            kCR = 0x30;
  static constexpr uint32_t kFrTxff = 0x20, kFrTxfe = 0x80, kFrRxfe = 0x10;
  static constexpr uint32_t kCrUarten = 0x001, kCrTxe = 0x100;

 private:
  void Drain();
  unsigned FifoDepth() const { return (lcr_h_ & 0x10) ? 32 : 1; }

  ConsoleSink &console_;
  bool stuck_ = false;
  // Reset values of the part.
  uint32_t cr_ = 0x300, lcr_h_ = 0, ibrd_ = 0, fbrd_ = 0;
  std::vector<uint8_t> fifo_;
};

}  // namespace boardsim
