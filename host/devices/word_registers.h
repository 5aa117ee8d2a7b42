// Scattered 32-bit registers at fixed addresses, such as the GPIO words: each answers only
// 32-bit accesses at its own address.
#pragma once

#include <map>

#include "mmio_device.h"

namespace boardsim {

class WordRegister : public MmioDevice {
 public:
  WordRegister(const char *name, uint64_t address, uint32_t value)
      : MmioDevice(address, 4, RegisterKeys::kAddress), name_(name), value_(value) {}
  const char *name() const override { return name_; }
  uint32_t value() const { return value_; }

  uint64_t Read(uint64_t offset, unsigned width) override {
    if (width != 4) return Refuse(false, offset, width);
    return value_;
  }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    if (width != 4) {
      Refuse(true, offset, width);
      return;
    }
    value_ = uint32_t(value);
    RecordWrite(offset, value_);
  }

 private:
  const char *name_;
  uint32_t value_;
};

}  // namespace boardsim
