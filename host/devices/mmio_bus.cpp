#include "mmio_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace boardsim {

std::string HexKey(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

bool MmioBus::Add(std::unique_ptr<MmioDevice> device) {
  for (const auto &other : devices_) {
    if (device->base() < other->base() + other->size() && other->base() < device->base() + device->size()) {
      return false;
    }
  }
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

MmioDevice *MmioBus::DeviceAt(uint64_t address, unsigned width) const {
  auto answers = [&](const MmioDevice *device) {
    return address >= device->base() && address - device->base() + width <= device->size();
  };
  // Firmware polls one device at a time (a UART's status, byte after byte): try it first.
  if (last_ != nullptr && answers(last_)) return last_;
  for (const auto &device : devices_) {
    if (answers(device.get())) return last_ = device.get();
  }
  return nullptr;
}

uint64_t MmioBus::Read(uint64_t address, unsigned width) {
  uint64_t value = 0;
  MmioDevice *device = DeviceAt(address, width);
  if (device == nullptr || !device->Read(address - device->base(), width, value)) {
    value = width == 8 ? ~0ull : ((1ull << (8 * width)) - 1);
    unanswered_(false, width, address);
  }
  trace_.Mmio(false, uint8_t(width), address, value);
  return value;
}

void MmioBus::Write(uint64_t address, unsigned width, uint64_t value) {
  trace_.Mmio(true, uint8_t(width), address, value);
  MmioDevice *device = DeviceAt(address, width);
  if (device == nullptr || !device->Write(address - device->base(), width, value)) {
    unanswered_(true, width, address);
  }
}

}  // namespace boardsim
