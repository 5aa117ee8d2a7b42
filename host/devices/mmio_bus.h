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

  MmioBus(Trace &trace, UnansweredHandler unanswered) : trace_(trace), unanswered_(std::move(unanswered)) {
    unmapped_.bus_ = this;
  }
  MmioBus(const MmioBus &) = delete;
  MmioBus &operator=(const MmioBus &) = delete;

  // Adds a device; overlapping windows are refused. The device reports what it refuses to
  // this bus's handler from then on.
  bool Add(std::unique_ptr<MmioDevice> device);
  MmioDevice *Find(const char *name) const;
  const std::vector<std::unique_ptr<MmioDevice>> &devices() const { return devices_; }

  // Inline: a console byte costs three accesses (two status polls and the data write).
  // `kTraced` says whether the trace records MMIO accesses: the machine picks one form for a
  // whole boot, so a boot nobody traces does not even ask.
  template <bool kTraced = true> [[gnu::always_inline]] uint64_t Read(uint64_t address, unsigned width) {
    uint64_t value;
    if (InLastWindow(address, width)) [[likely]] {
      value = lastEntries_.read(*last_, address - lastBase_, width);
    } else {
      MmioDevice *device = Search(address, width);
      value = device->Read(address - device->base(), width);
    }
    if constexpr (kTraced) trace_.MmioRead(uint8_t(width), address, value);
    return value;
  }
  template <bool kTraced = true> [[gnu::always_inline]] void Write(uint64_t address, unsigned width, uint64_t value) {
    if constexpr (kTraced) trace_.MmioWrite(uint8_t(width), address, value);
    if (InLastWindow(address, width)) [[likely]] {
      lastEntries_.write(*last_, address - lastBase_, width, value);
    } else {
      MmioDevice *device = Search(address, width);
      device->Write(address - device->base(), width, value);
    }
  }

 private:
  friend class MmioDevice;  // reports its refusals through unanswered_

  // Where an access goes that no device's window holds whole: the whole address space, every
  // access refused (and so reported).
  class Unmapped : public MmioDevice {
   public:
    Unmapped() : MmioDevice(0, ~0ull) {}
    const char *name() const override { return "unmapped"; }
    uint64_t Read(uint64_t offset, unsigned width) override { return Refuse(false, offset, width); }
    void Write(uint64_t offset, unsigned width, uint64_t) override { Refuse(true, offset, width); }
  };

  // Firmware polls one device at a time (a UART's status, byte after byte): the device of the
  // last access is tried first, before all are searched.
  bool InLastWindow(uint64_t address, unsigned width) const {
    return address >= lastBase_ && address - lastBase_ + width <= lastSize_;
  }
  // Finds the device whose window holds the whole access and makes it the last one; the
  // unmapped space (never the last one) when there is none.
  MmioDevice *Search(uint64_t address, unsigned width);

  Trace &trace_;
  UnansweredHandler unanswered_;
  Unmapped unmapped_;
  std::vector<std::unique_ptr<MmioDevice>> devices_;  // sorted by base
  // The device the last access found, and its window (empty until one is found).
  MmioDevice *last_ = nullptr;
  MmioDevice::Entries lastEntries_{};
  uint64_t lastBase_ = 0;
  uint64_t lastSize_ = 0;
};

}  // namespace boardsim
