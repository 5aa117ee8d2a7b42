// One source for every dispatch test image: the image's kind selects its dependency bytes.
#include <uefi/dependency_expression.h>
#include <uefi_kit/host_image.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>

#include "dispatch_probe.h"

const CHAR8 *const gEfiCallerBaseName = DISPATCH_PROBE_NAME;

// A GUID as a dependency section holds it: Data1..Data3 little-endian, then Data4.
#define GUID_BYTES(D1, D2, D3, B0, B1, B2, B3, B4, B5, B6, B7)                                          \
  (UINT8)(D1), (UINT8)((D1) >> 8), (UINT8)((D1) >> 16), (UINT8)((D1) >> 24), (UINT8)(D2),              \
      (UINT8)((D2) >> 8), (UINT8)(D3), (UINT8)((D3) >> 8), B0, B1, B2, B3, B4, B5, B6, B7
// These digits must match DISPATCH_WIDGET_PROTOCOL_GUID: the Provider installs the structure form
// and the Consumer waits for these bytes. Data1 0x5e0c3a51 becomes 51 3a 0c 5e.
#define WIDGET GUID_BYTES(0x5e0c3a51, 0x1d2b, 0x4c7e, 0x9a, 0x40, 0x6b, 0x21, 0x8f, 0x03, 0xd4, 0x77)
#define NOBODY GUID_BYTES(0x0b7a2e90, 0x4c61, 0x4f3d, 0x81, 0x5e, 0x2a, 0x9c, 0x70, 0x14, 0xee, 0x08)
#define IPMI GUID_BYTES(0xa37e200e, 0xda90, 0x473b, 0x8b, 0xb5, 0x1d, 0x7b, 0x11, 0xba, 0x32, 0x33)
// Must match DISPATCH_PROVIDER_FILE_GUID, which the Provider exports as its own file name and
// which BEFORE and AFTER point at.
#define PROVIDER_FILE GUID_BYTES(0x3f9d1c24, 0x77a0, 0x4b95, 0xa6, 0x13, 0x0e, 0x58, 0xc2, 0x9b, 0x41, 0x6d)

#if defined(DISPATCH_PROBE_Provider)
#define DEPENDENCY EFI_DEP_TRUE, EFI_DEP_END
HOST_IMAGE_EXPORT const EFI_GUID gEfiCallerIdGuid = DISPATCH_PROVIDER_FILE_GUID;
#elif defined(DISPATCH_PROBE_Consumer)
#define DEPENDENCY EFI_DEP_PUSH, WIDGET, EFI_DEP_END
#elif defined(DISPATCH_PROBE_Never)
// Postfix order: NOT inverts WIDGET, OR joins that with NOBODY, AND joins the result with IPMI.
// With IPMI and WIDGET installed and NOBODY absent this is 1 AND (0 OR NOT 1) = 0; before WIDGET
// is there, IPMI alone makes it 1.
#define DEPENDENCY                                                                                  \
  EFI_DEP_PUSH, IPMI, EFI_DEP_PUSH, NOBODY, EFI_DEP_PUSH, WIDGET, EFI_DEP_NOT, EFI_DEP_OR, EFI_DEP_AND, EFI_DEP_END
#elif defined(DISPATCH_PROBE_Malformed)
#define DEPENDENCY EFI_DEP_TRUE, 0x0A, EFI_DEP_END
#elif defined(DISPATCH_PROBE_Before)
#define DEPENDENCY EFI_DEP_BEFORE, PROVIDER_FILE, EFI_DEP_END
#elif defined(DISPATCH_PROBE_After)
#define DEPENDENCY EFI_DEP_AFTER, PROVIDER_FILE, EFI_DEP_END
#endif

#ifdef DEPENDENCY
// A kind that defines no DEPENDENCY exports neither symbol, which is how the image without a
// section comes about.
HOST_IMAGE_EXPORT const UINT8 gDxeDependency[] = {DEPENDENCY};
HOST_IMAGE_EXPORT const UINTN gDxeDependencySize = sizeof(gDxeDependency);
#endif

static EFI_STATUS EFIAPI DispatchProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
#if defined(DISPATCH_PROBE_Provider)
  // Static because the protocol database keeps this pointer after the entry point has returned.
  static UINT8 mWidget;
  EFI_GUID Widget = DISPATCH_WIDGET_PROTOCOL_GUID;
  // A NULL handle asks the boot service to create a new one.
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &Widget, EFI_NATIVE_INTERFACE, &mWidget);
#else
  return EFI_SUCCESS;
#endif
}

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    DXE_STEP(UefiBootServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), DispatchProbeEntryPoint, NULL, NULL, 0,
};
