// The physical address space the firmware reaches through its MMIO accessors. Every access
// is traced; one that no device answers is a fault and reads as all ones, like a bus abort
// that the platform turns into a floating read.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "../core/trace.h"
#include "mmio_device.h"

namespace boardsim {

class MmioBus {
 public:
  using UnansweredHandler = std::function<void(bool write, unsigned width, uint64_t address)>;

  MmioBus(Trace &trace, UnansweredHandler unanswered) : trace_(trace), unanswered_(std::move(unanswered)) {}

  // Adds a device; overlapping windows are refused.
  bool Add(std::unique_ptr<MmioDevice> device);
  MmioDevice *Find(const char *name) const;
  const std::vector<std::unique_ptr<MmioDevice>> &devices() const { return devices_; }

  uint64_t Read(uint64_t address, unsigned width);
  void Write(uint64_t address, unsigned width, uint64_t value);

 private:
  MmioDevice *DeviceAt(uint64_t address, unsigned width) const;

  Trace &trace_;
  UnansweredHandler unanswered_;
  std::vector<std::unique_ptr<MmioDevice>> devices_;  // sorted by base
  mutable MmioDevice *last_ = nullptr;                // the device the last access went to
};

}  // namespace boardsim
