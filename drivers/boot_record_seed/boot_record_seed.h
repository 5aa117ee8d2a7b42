#pragma once

#include <uefi/uefi.h>

// "OemBootData": per-boot facts for later firmware, volatile and boot-services only.
#define OEM_BOOT_DATA_GUID \
  { 0x1ead5642, 0x2a7c, 0x4dc4, { 0xba, 0x83, 0x7b, 0xbd, 0xcb, 0x50, 0x4f, 0xb2 } }
#define OEM_BOOT_DATA_SIZE 32

typedef struct {
  UINT8 BootFlag;      // PcdOemBootFlag was TRUE
  UINT8 MarkerPresent; // a boot-marker word holds the marker
  UINT8 Reserved[OEM_BOOT_DATA_SIZE - 2];
} OEM_BOOT_DATA;
static_assert(sizeof(OEM_BOOT_DATA) == OEM_BOOT_DATA_SIZE);

EFI_STATUS EFIAPI BootRecordSeedEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
