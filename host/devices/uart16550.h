// A 16550-compatible UART with byte registers: divisor latch behind LCR.DLAB, FIFO control,
// and a transmitter that is empty again as soon as a byte has been written, unless stuck.
#pragma once

#include "console_sink.h"
#include "mmio_device.h"

namespace boardsim {

class Uart16550 : public MmioDevice {
 public:
  Uart16550(uint64_t base, ConsoleSink &console) : MmioDevice(base, 8, RegisterKeys::kName), console_(console) {}
  const char *name() const override { return "uart16550"; }
  // How reports name the console when it is this UART.
  static constexpr const char *kConsoleName = "16550";

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  Entries entries() override { return DirectEntries<Uart16550>(); }

  // A stuck UART never reports its transmitter empty.
  void SetStuck(bool stuck) { stuck_ = stuck; }

  static constexpr uint8_t kLcrDlab = 0x80, kLsrThre = 0x20, kLsrTemt = 0x40;

 private:
  bool dlab() const { return (lcr_ & kLcrDlab) != 0; }
  // A write to any register but the transmit holding register.
  void WriteRegister(uint64_t offset, uint8_t v);

  ConsoleSink &console_;
  bool stuck_ = false;
  uint8_t lcr_ = 0, dll_ = 0, dlm_ = 0, ier_ = 0, fcr_ = 0, mcr_ = 0, scr_ = 0;
};

}  // namespace boardsim
