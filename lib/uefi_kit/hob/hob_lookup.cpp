#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/hob_lib.h>

EFI_GUID gEfiHobListGuid = EFI_HOB_LIST_GUID;

static VOID *mHobList;

EFI_STATUS EFIAPI HobLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  mHobList = NULL;
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid(&SystemTable->ConfigurationTable[Index].VendorGuid, &gEfiHobListGuid)) {
      mHobList = SystemTable->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

VOID *EFIAPI GetHobList(VOID) { return mHobList; }

// The hand-off HOB that opens a list records where its end-of-list HOB lies; no other HOB may
// reach past that point. NULL when the list does not open with one.
static UINT8 *EndOfHobList(UINT8 *Hob) {
  EFI_HOB_GENERIC_HEADER *Header = (EFI_HOB_GENERIC_HEADER *)Hob;
  if (Header->HobType != EFI_HOB_TYPE_HANDOFF || Header->HobLength < sizeof(EFI_HOB_HANDOFF_INFO_TABLE)) {
    return NULL;
  }
  return (UINT8 *)(UINTN)((EFI_HOB_HANDOFF_INFO_TABLE *)Hob)->EfiEndOfHobList;
}

VOID *EFIAPI GetFirstGuidHob(const EFI_GUID *Guid) {
  UINT8 *Hob = (UINT8 *)GetHobList();
  if (Hob == NULL) {
    return NULL;
  }
  // A damaged list ends the search: a HOB too short for its header, a length that breaks the
  // 8-byte alignment every HOB keeps, or one reaching past the recorded end of the list.
  UINT8 *End = EndOfHobList(Hob);
  if (End != NULL && End < Hob) {
    return NULL;
  }
  for (;;) {
    EFI_HOB_GENERIC_HEADER *Header = (EFI_HOB_GENERIC_HEADER *)Hob;
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER) ||
        (Header->HobLength & 7) != 0) {
      return NULL;
    }
    if (End != NULL && (UINTN)(End - Hob) < Header->HobLength) {
      return NULL;
    }
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      // A GUID HOB too short for its own name is damaged in the same way.
      if (Header->HobLength < sizeof(EFI_HOB_GUID_TYPE)) {
        return NULL;
      }
      if (CompareGuid(&((EFI_HOB_GUID_TYPE *)Hob)->Name, Guid)) {
        return Hob;
      }
    }
    Hob += Header->HobLength;
  }
}
