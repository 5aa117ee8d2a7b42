// A USB device as the USB stack presents it: a handle carrying the USB I/O protocol, whose
// device descriptor holds the board file's IDs.
#pragma once

#include <uefi/protocols/usb_io.h>

#include "../board/board_config.h"
#include "../core/guest_object.h"

namespace boardsim {

class UsbDevice {
  // The protocol, in guest memory where drivers read it.
  GuestObject<EFI_USB_IO_PROTOCOL> protocolBox_;

 public:
  explicit UsbDevice(const UsbDeviceConfig &config);
  ~UsbDevice();
  UsbDevice(const UsbDevice &) = delete;
  UsbDevice &operator=(const UsbDevice &) = delete;

  EFI_USB_IO_PROTOCOL &protocol = *protocolBox_;
  EFI_USB_DEVICE_DESCRIPTOR descriptor{};
  UsbFailure failure;
  EFI_HANDLE handle = nullptr;

  // The device whose protocol a driver passed back; nullptr for anything else.
  static UsbDevice *FromProtocol(EFI_USB_IO_PROTOCOL *protocol);
};

}  // namespace boardsim
