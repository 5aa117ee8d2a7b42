// A disk as its storage driver presents it: a handle carrying the disk-info protocol and the
// disk's device path.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <uefi/protocols/disk_info.h>

#include "../board/board_config.h"

namespace boardsim {

class DiskDevice {
 public:
  explicit DiskDevice(const DiskConfig &config);

  // First member, so that the protocol pointer the firmware passes back finds the disk.
  EFI_DISK_INFO_PROTOCOL protocol;
  std::array<uint8_t, 512> identify;
  uint32_t channel;
  DiskFailure failure;
  std::vector<uint8_t> devicePath;
  EFI_HANDLE handle = nullptr;

  static DiskDevice *FromProtocol(EFI_DISK_INFO_PROTOCOL *protocol);
};


}  // namespace boardsim
