#pragma once

#include <uefi/uefi.h>

// The platform's CPU socket count, 1 or 2.
UINT8 EFIAPI GetSocketCount(VOID);

VOID EFIAPI CheckNumaInfoCallBack(EFI_EVENT Event, VOID *Context);
EFI_STATUS EFIAPI AddressWidthCheckEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
