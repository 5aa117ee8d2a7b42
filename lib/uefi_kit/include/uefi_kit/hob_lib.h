// The PI hand-off block list, found through the system table by the library start-up step.
#pragma once

#include <uefi/uefi.h>

#define EFI_HOB_LIST_GUID \
  { 0x7739f24c, 0x93d7, 0x11d4, { 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d } }

EFI_STATUS EFIAPI HobLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// The first HOB of the list; NULL when the platform published none.
VOID *EFIAPI GetHobList(VOID);
