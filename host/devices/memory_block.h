// Plain memory as the firmware sees it: bytes that read back what was last written. The
// platform information block and loose memory words are both this.
#pragma once

#include <cstring>
#include <vector>

#include "mmio_device.h"

namespace boardsim {

class MemoryBlock : public MmioDevice {
 public:
  MemoryBlock(const char *name, uint64_t base, uint64_t size)
      : MmioDevice(base, size, RegisterKeys::kAddress), name_(name), bytes_(size) {}
  const char *name() const override { return name_; }

  void Store(uint64_t address, unsigned width, uint64_t value) {
    std::memcpy(bytes_.data() + (address - base()), &value, width);
  }
  uint64_t Load(uint64_t address, unsigned width) const {
    uint64_t value = 0;
    std::memcpy(&value, bytes_.data() + (address - base()), width);
    return value;
  }

  uint64_t Read(uint64_t offset, unsigned width) override { return Load(base() + offset, width); }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    Store(base() + offset, width, value);
    RecordWrite(offset, value);
  }

 private:
  const char *name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace boardsim
