#include "usb_device.h"

#include <cstddef>

#include "../services/service_call.h"

namespace boardsim {

static EFI_STATUS EFIAPI UsbGetDeviceDescriptor(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
  SERVICE_ENTRY("UsbGetDeviceDescriptor", EFI_DEVICE_ERROR);
  if (This == nullptr || Descriptor == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  UsbDevice *device = UsbDevice::FromProtocol(This);
  if (device->failure == UsbFailure::kDescriptor) return Call.Finish(EFI_DEVICE_ERROR);
  *Descriptor = device->descriptor;
  return Call.Finish(EFI_SUCCESS);
}

// The transfer and string members are not modelled: a driver that needs them learns so.
static EFI_STATUS EFIAPI UsbUnsupported(EFI_USB_IO_PROTOCOL *This, ...) {
  SERVICE_ENTRY("UsbIo", EFI_DEVICE_ERROR);
  M.AddFault("unmodelled-service", Call.caller, "a USB I/O member other than UsbGetDeviceDescriptor was called");
  return Call.Finish(EFI_UNSUPPORTED);
}

UsbDevice::UsbDevice(const UsbDeviceConfig &config) : failure(config.fail) {
  protocol.UsbControlTransfer = UsbUnsupported;
  protocol.UsbBulkTransfer = UsbUnsupported;
  protocol.UsbAsyncInterruptTransfer = UsbUnsupported;
  protocol.UsbSyncInterruptTransfer = UsbUnsupported;
  protocol.UsbIsochronousTransfer = UsbUnsupported;
  protocol.UsbAsyncIsochronousTransfer = UsbUnsupported;
  protocol.UsbGetDeviceDescriptor = UsbGetDeviceDescriptor;
  protocol.UsbGetConfigDescriptor = UsbUnsupported;
  protocol.UsbGetInterfaceDescriptor = UsbUnsupported;
  protocol.UsbGetEndpointDescriptor = UsbUnsupported;
  protocol.UsbGetStringDescriptor = UsbUnsupported;
  protocol.UsbGetSupportedLanguages = UsbUnsupported;
  protocol.UsbPortReset = UsbUnsupported;
  descriptor.Length = sizeof(EFI_USB_DEVICE_DESCRIPTOR);
  descriptor.DescriptorType = 1;
  descriptor.BcdUSB = 0x0200;
  descriptor.MaxPacketSize0 = 64;
  descriptor.IdVendor = config.vendor;
  descriptor.IdProduct = config.product;
  descriptor.NumConfigurations = 1;
}

UsbDevice *UsbDevice::FromProtocol(EFI_USB_IO_PROTOCOL *protocol) {
  static_assert(offsetof(UsbDevice, protocol) == 0);
  return reinterpret_cast<UsbDevice *>(protocol);
}

}  // namespace boardsim
