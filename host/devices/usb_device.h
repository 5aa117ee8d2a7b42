// A USB device as the USB stack presents it: a handle carrying the USB I/O protocol, whose
// device descriptor holds the board file's IDs.
#pragma once

#include <uefi/protocols/usb_io.h>

#include "../board/board_config.h"

namespace boardsim {

class UsbDevice {
 public:
  explicit UsbDevice(const UsbDeviceConfig &config);

  // First member, so that the protocol pointer the firmware passes back finds the device.
  EFI_USB_IO_PROTOCOL protocol;
  EFI_USB_DEVICE_DESCRIPTOR descriptor{};
  UsbFailure failure;
  EFI_HANDLE handle = nullptr;

  static UsbDevice *FromProtocol(EFI_USB_IO_PROTOCOL *protocol);
};

}  // namespace boardsim
