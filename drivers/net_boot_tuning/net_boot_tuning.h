#pragma once

#include <uefi/uefi.h>

// "OemConfig1": the OEM configuration record other platform firmware keeps.
#define OEM_CONFIG1_GUID \
  { 0x65363759, 0x86f3, 0x48d2, { 0xa0, 0xb3, 0x8a, 0x70, 0x29, 0x23, 0x13, 0xb0 } }
#define OEM_CONFIG_SIZE 1024
#define OEM_CONFIG_DHCP6_DUID_TYPE_OFFSET 0xDE  // 16 bits, little-endian
#define OEM_CONFIG_DHCP_RETRY_COUNT_OFFSET 0xFC  // 8 bits

// Fills the record with the platform's defaults and records the board's memory channel
// count in the platform information block, as the platform's own defaults loader does.
VOID EFIAPI LoadOemConfigDefaults(UINT8 *OemConfig);

EFI_STATUS EFIAPI NetBootTuningEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
