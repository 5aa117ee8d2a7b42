/*
 * Presents simulated USB devices to drivers through a USB I/O protocol table in which one call is
 * modelled, the read of the device descriptor. The constructor fills the table and descriptor and
 * lists the device; the destructor takes it off the list. A driver's call carries just the
 * protocol pointer, which is matched against that list to find the device.
 */
#include "usb_device.h"

#include <cstddef>

#include "../core/service_functions.h"
#include "../services/service_call.h"

namespace boardsim {

// The devices of the boots in progress: a protocol pointer a driver passes back is looked up,
// never trusted.
static std::vector<UsbDevice *> &LiveDevices() {
  static std::vector<UsbDevice *> devices;
  return devices;
}

static EFI_STATUS EFIAPI UsbGetDeviceDescriptor(EFI_USB_IO_PROTOCOL *This, EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
  SERVICE_ENTRY("UsbGetDeviceDescriptor", EFI_DEVICE_ERROR);
  RequireGuest(Call, "Descriptor", Descriptor, GuestAccess::kWrite);
  if (This == nullptr || Descriptor == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  // This is compared by address and not dereferenced, so a foreign pointer ends in
  // EFI_INVALID_PARAMETER.
  UsbDevice *device = UsbDevice::FromProtocol(This);
  if (device == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  // The configured failure applies only to calls with valid pointers, and *Descriptor stays
  // unwritten.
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

// protocolBox_ and protocol are set up before this body runs, so the table can be filled through
// the reference.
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
  // Fields not assigned here stay zero from the descriptor's {} initialiser.
  descriptor.Length = sizeof(EFI_USB_DEVICE_DESCRIPTOR);
  descriptor.DescriptorType = 1;
  descriptor.BcdUSB = 0x0200;
  descriptor.MaxPacketSize0 = 64;
  descriptor.IdVendor = config.vendor;
  descriptor.IdProduct = config.product;
  descriptor.NumConfigurations = 1;
  RecordServiceTable(protocol);
  LiveDevices().push_back(this);
}

// The entry must go with the device, or FromProtocol would walk a dangling pointer.
UsbDevice::~UsbDevice() { std::erase(LiveDevices(), this); }

UsbDevice *UsbDevice::FromProtocol(EFI_USB_IO_PROTOCOL *protocol) {
  for (UsbDevice *device : LiveDevices()) {
    if (&device->protocol == protocol) return device;
  }
  return nullptr;
}

}  // namespace boardsim
