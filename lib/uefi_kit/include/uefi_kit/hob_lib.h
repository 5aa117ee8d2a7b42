// HOB lookup. The list comes from the HOB-list configuration table, found once by the
// library's start-up step.
#pragma once

#include <uefi/hob.h>
#include <uefi/uefi.h>

// Names the HOB-list configuration table.
extern EFI_GUID gEfiHobListGuid;

EFI_STATUS EFIAPI HobLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The start of the HOB list; NULL when the platform published none.
VOID *EFIAPI GetHobList(VOID);

// The first GUID-extension HOB with this name, or NULL. The walk ends, as not found, at the
// end-of-list HOB or at a HOB whose length could not even hold its own header (such a list
// is damaged; following it would loop or run off the end).
VOID *EFIAPI GetFirstGuidHob(const EFI_GUID *Guid);

#define GET_GUID_HOB_DATA(HobStart) ((VOID *)((UINT8 *)(HobStart) + sizeof(EFI_HOB_GUID_TYPE)))
#define GET_GUID_HOB_DATA_SIZE(HobStart) \
  ((UINT16)(((EFI_HOB_GENERIC_HEADER *)(HobStart))->HobLength - sizeof(EFI_HOB_GUID_TYPE)))
