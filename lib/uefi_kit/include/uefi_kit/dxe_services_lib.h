// The DXE services table pointer of an image, found by its library start-up step.
#pragma once

#include <uefi/uefi.h>

#define EFI_DXE_SERVICES_TABLE_GUID \
  { 0x05ad34ba, 0x6f02, 0x4214, { 0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9 } }

// The drivers of this platform call no DXE service, so the table stays opaque.
struct EFI_DXE_SERVICES;

// NULL when the platform publishes no DXE services table.
extern EFI_DXE_SERVICES *gDS;

EFI_STATUS EFIAPI DxeServicesTableLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
