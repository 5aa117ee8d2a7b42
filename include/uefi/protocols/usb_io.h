// USB I/O protocol, as far as a driver that reads device descriptors needs it; the other
// members keep their places so the table has the layout firmware expects.
#pragma once

#include "../system_table.h"

#define EFI_USB_IO_PROTOCOL_GUID \
  { 0x2b2f68d6, 0x0cd2, 0x44cf, { 0x8e, 0x8b, 0xbb, 0xa2, 0x0b, 0x1b, 0x5b, 0x75 } }

#pragma pack(push, 1)
typedef struct {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT16 BcdUSB;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
} EFI_USB_DEVICE_DESCRIPTOR;
#pragma pack(pop)
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdVendor) == 8);
static_assert(offsetof(EFI_USB_DEVICE_DESCRIPTOR, IdProduct) == 10);

struct EFI_USB_IO_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_GET_DEVICE_DESCRIPTOR)(EFI_USB_IO_PROTOCOL *This,
                                                             EFI_USB_DEVICE_DESCRIPTOR *DeviceDescriptor);
// Members this system never calls; their signatures do not matter to it, their slots do.
typedef EFI_STATUS(EFIAPI *EFI_USB_IO_OTHER)(EFI_USB_IO_PROTOCOL *This, ...);

struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_OTHER UsbControlTransfer;
  EFI_USB_IO_OTHER UsbBulkTransfer;
  EFI_USB_IO_OTHER UsbAsyncInterruptTransfer;
  EFI_USB_IO_OTHER UsbSyncInterruptTransfer;
  EFI_USB_IO_OTHER UsbIsochronousTransfer;
  EFI_USB_IO_OTHER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_GET_DEVICE_DESCRIPTOR UsbGetDeviceDescriptor;
  EFI_USB_IO_OTHER UsbGetConfigDescriptor;
  EFI_USB_IO_OTHER UsbGetInterfaceDescriptor;
  EFI_USB_IO_OTHER UsbGetEndpointDescriptor;
  EFI_USB_IO_OTHER UsbGetStringDescriptor;
  EFI_USB_IO_OTHER UsbGetSupportedLanguages;
  EFI_USB_IO_OTHER UsbPortReset;
};
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFull
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor) == 48);
#endif
