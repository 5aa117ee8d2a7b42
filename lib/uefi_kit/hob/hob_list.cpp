/*
 * Fetches the HOB list address from the system configuration table once, in the constructor, so
 * GetHobList only returns the stored pointer.
 */
#include <uefi_kit/configuration_table.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hob_lib.h>

static VOID *mHobList;

EFI_STATUS EFIAPI HobLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID TableGuid = EFI_HOB_LIST_GUID;
  EFI_STATUS Status = EfiGetSystemConfigurationTable(&TableGuid, &mHobList);
  ASSERT_EFI_ERROR(Status);
  return Status;
}

VOID *EFIAPI GetHobList(VOID) { return mHobList; }
