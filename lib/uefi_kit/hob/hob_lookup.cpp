#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/hob_lib.h>

static VOID *mHobList;

EFI_STATUS EFIAPI HobLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID HobListGuid = EFI_HOB_LIST_GUID;
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid(&SystemTable->ConfigurationTable[Index].VendorGuid, &HobListGuid)) {
      mHobList = SystemTable->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

VOID *EFIAPI GetHobList(VOID) { return mHobList; }

VOID *EFIAPI GetFirstGuidHob(const EFI_GUID *Guid) {
  UINT8 *Hob = (UINT8 *)GetHobList();
  if (Hob == NULL) {
    return NULL;
  }
  for (;;) {
    EFI_HOB_GENERIC_HEADER *Header = (EFI_HOB_GENERIC_HEADER *)Hob;
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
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
