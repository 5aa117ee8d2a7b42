// Finds a known LTE module among the USB devices and tells the CPLD which one is fitted.
#include "modem_probe.h"

#include <platform/board_port.h>
#include <platform_support/board_id.h>
#include <uefi/protocols/usb_io.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

#define MODEM_PROBE_BOARD_TYPE 0x13

#define CPLD_LTE_PRODUCT_LOW 0x13
#define CPLD_LTE_PRODUCT_HIGH 0x14
#define CPLD_LTE_VENDOR_LOW 0x15
#define CPLD_LTE_VENDOR_HIGH 0x16

typedef struct {
  UINT16 VendorId;
  UINT16 ProductId;
} LTE_MODULE_ID;

static const LTE_MODULE_ID mKnownLteModules[] = {
    {0x1F3E, 0x0B47},
    {0x2C7C, 0x0125},
};

static EFI_GUID mUsbIoProtocolGuid = EFI_USB_IO_PROTOCOL_GUID;

static BOOLEAN IsKnownLteModule(const EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
  for (UINTN Index = 0; Index < ARRAY_SIZE(mKnownLteModules); Index++) {
    if (Descriptor->IdProduct == mKnownLteModules[Index].ProductId &&
        Descriptor->IdVendor == mKnownLteModules[Index].VendorId) {
      return TRUE;
    }
  }
  return FALSE;
}

static VOID WriteLteIdsToCpld(UINT16 ProductId, UINT16 VendorId) {
  MmioWrite8(CPLD_BASE + CPLD_LTE_PRODUCT_LOW, (UINT8)(ProductId & 0xFF));
  MmioWrite8(CPLD_BASE + CPLD_LTE_PRODUCT_HIGH, (UINT8)(ProductId >> 8));
  MmioWrite8(CPLD_BASE + CPLD_LTE_VENDOR_LOW, (UINT8)(VendorId & 0xFF));
  MmioWrite8(CPLD_BASE + CPLD_LTE_VENDOR_HIGH, (UINT8)(VendorId >> 8));
}

// Examines the devices in handle order; the first known module, or the first failure, ends
// the scan.
static EFI_STATUS ScanUsbDevices(EFI_HANDLE *Handles, UINTN HandleCount) {
  for (UINTN Index = 0; Index < HandleCount; Index++) {
    EFI_USB_IO_PROTOCOL *UsbIo = NULL;
    EFI_STATUS Status = gBS->HandleProtocol(Handles[Index], &mUsbIoProtocolGuid, (VOID **)&UsbIo);
    // A success without an interface would be called through a NULL pointer: the device
    // cannot be opened.
    if (!EFI_ERROR(Status) && UsbIo == NULL) {
      Status = EFI_NOT_FOUND;
    }
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Open UsbIo fail %r\n", Status));
      return Status;
    }
    EFI_USB_DEVICE_DESCRIPTOR Descriptor;
    Status = UsbIo->UsbGetDeviceDescriptor(UsbIo, &Descriptor);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Usb Get Device Descriptor fail %r\n", Status));
      return EFI_SUCCESS;
    }
    if (IsKnownLteModule(&Descriptor)) {
      WriteLteIdsToCpld(Descriptor.IdProduct, Descriptor.IdVendor);
      DEBUG((DEBUG_ERROR, "Write LTE PID and VID to cpld.\n"));
      return EFI_SUCCESS;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ModemProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (GetBoardType() != MODEM_PROBE_BOARD_TYPE) {
    return EFI_UNSUPPORTED;
  }
  UINTN HandleCount = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &mUsbIoProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (HandleCount == 0 || Handles == NULL) {
    // An empty answer that still came with a buffer must not leak it.
    if (Handles != NULL) {
      FreePool(Handles);
    }
    return Status;
  }
  Status = ScanUsbDevices(Handles, HandleCount);
  FreePool(Handles);
  return Status;
}
