/*
 * Keeps the bus's devices sorted by base, without overlaps, and finds the one that answers an
 * access. Search also fills the cached window that the inline Read and Write try first.
 */
#include "mmio_bus.h"

#include <algorithm>
#include <cstring>

namespace boardsim {

// By hand rather than with snprintf: every register write of most devices makes one.
std::string HexKey(uint64_t value) {
  // Room for "0x" and 16 digits, filled from the end. The loop runs once even for 0, which gives
  // "0x0".
  char text[18];
  char *end = text + sizeof(text), *at = end;
  do {
    *--at = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--at = 'x';
  *--at = '0';
  return std::string(at, end);
}

bool MmioBus::Add(std::unique_ptr<MmioDevice> device) {
  for (const auto &other : devices_) {
    // Windows may touch: one of 0x1000 bytes at 0x1000 accepts a neighbour at 0x2000.
    if (device->base() < other->base() + other->size() && other->base() < device->base() + device->size()) {
      return false;
    }
  }
  device->bus_ = this;
  auto at = std::lower_bound(devices_.begin(), devices_.end(), device,
                             [](const auto &a, const auto &b) { return a->base() < b->base(); });
  devices_.insert(at, std::move(device));
  return true;
}

MmioDevice *MmioBus::Find(const char *name) const {
  for (const auto &device : devices_) {
    if (std::strcmp(device->name(), name) == 0) return device.get();
  }
  return nullptr;
}

MmioDevice *MmioBus::Search(uint64_t address, unsigned width) {
  for (const auto &device : devices_) {
    if (address >= device->base() && address - device->base() + width <= device->size()) {
      last_ = device.get();
      lastEntries_ = device->entries();
      lastBase_ = device->base();
      lastSize_ = device->size();
      return last_;
    }
  }
  // The cached window stays as it was, so a stray access does not slow the device being polled.
  return &unmapped_;
}

uint64_t MmioDevice::Refuse(bool write, uint64_t offset, unsigned width) {
  refusals_++;
  // A device not yet on a bus counts the refusal but has nowhere to report it.
  if (bus_ != nullptr) bus_->unanswered_(write, width, base_ + offset);
  return AllOnes(width);
}

}  // namespace boardsim
