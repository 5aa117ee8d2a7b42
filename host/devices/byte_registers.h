// A bank of byte registers that hold what was written, such as the board's CPLD.
#pragma once

#include <vector>

#include "mmio_device.h"

namespace boardsim {

class ByteRegisters : public MmioDevice {
 public:
  ByteRegisters(const char *name, uint64_t base, uint64_t count) : MmioDevice(base, count), name_(name), bytes_(count) {}
  const char *name() const override { return name_; }
  uint8_t at(uint64_t offset) const { return bytes_[offset]; }

  uint64_t Read(uint64_t offset, unsigned width) override {
    if (width != 1) return Refuse(false, offset, width);
    return bytes_[offset];
  }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    if (width != 1) {
      Refuse(true, offset, width);
      return;
    }
    bytes_[offset] = uint8_t(value);
    RecordWrite(offset, uint8_t(value));
  }

 private:
  const char *name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace boardsim
