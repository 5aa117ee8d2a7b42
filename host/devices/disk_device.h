// A disk as its storage driver presents it: a handle carrying the disk-info protocol and the
// disk's device path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <uefi/protocols/disk_info.h>

#include "../board/board_config.h"
#include "../core/guest_object.h"

namespace boardsim {

class DiskDevice {
  // The protocol and the device path, in guest memory where drivers read them.
  GuestObject<EFI_DISK_INFO_PROTOCOL> protocolBox_;
  GuestBytes devicePathBox_;

 public:
  explicit DiskDevice(const DiskConfig &config);
  ~DiskDevice();
  DiskDevice(const DiskDevice &) = delete;
  DiskDevice &operator=(const DiskDevice &) = delete;

  EFI_DISK_INFO_PROTOCOL &protocol = *protocolBox_;
  std::array<uint8_t, 512> identify;
  uint32_t channel;
  DiskFailure failure;
  std::span<uint8_t> devicePath;
  EFI_HANDLE handle = nullptr;

  // The disk whose protocol a driver passed back; nullptr for anything else.
  static DiskDevice *FromProtocol(EFI_DISK_INFO_PROTOCOL *protocol);
};

}  // namespace boardsim
