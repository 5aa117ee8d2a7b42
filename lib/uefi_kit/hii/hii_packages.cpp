/*
 * Builds one HII package list from a NULL-terminated series of package arrays and registers it
 * with the HII database. The arguments are walked twice, first to add up the size and then to
 * copy, so both passes must compute lengths alike. The list is a temporary buffer, freed after the
 * database call whether or not that succeeded.
 */
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/hii_services_lib.h>
#include <uefi_kit/memory_allocation_lib.h>

// A package array starts with its total length; package arrays are byte arrays, so the length
// is read byte by byte rather than through a possibly unaligned UINT32.
static UINT32 PackageArrayLength(CONST VOID *PackageArray) {
  CONST UINT8 *Bytes = (CONST UINT8 *)PackageArray;
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

EFI_HII_HANDLE EFIAPI HiiAddPackages(CONST EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...) {
  if (PackageListGuid == NULL || gHiiDatabase == NULL) {
    return NULL;
  }
  va_list Args;
  // The list header and the closing end package are counted up front.
  UINT32 Length = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
  va_start(Args, DeviceHandle);
  for (CONST VOID *Array = va_arg(Args, CONST VOID *); Array != NULL; Array = va_arg(Args, CONST VOID *)) {
    // The 4-byte length prefix counts itself but is not copied, so an array whose prefix says 272
    // adds 268 bytes.
    Length += PackageArrayLength(Array) - sizeof(UINT32);
  }
  va_end(Args);

  EFI_HII_PACKAGE_LIST_HEADER *List = (EFI_HII_PACKAGE_LIST_HEADER *)AllocateZeroPool(Length);
  if (List == NULL) {
    return NULL;
  }
  CopyGuid(&List->PackageListGuid, PackageListGuid);
  List->PackageLength = Length;

  UINT8 *Data = (UINT8 *)(List + 1);
  va_start(Args, DeviceHandle);
  for (CONST VOID *Array = va_arg(Args, CONST VOID *); Array != NULL; Array = va_arg(Args, CONST VOID *)) {
    UINT32 PackagesLength = PackageArrayLength(Array) - sizeof(UINT32);
    CopyMem(Data, (CONST UINT8 *)Array + sizeof(UINT32), PackagesLength);
    Data += PackagesLength;
  }
  va_end(Args);
  EFI_HII_PACKAGE_HEADER End;
  End.Length = sizeof(EFI_HII_PACKAGE_HEADER);
  End.Type = EFI_HII_PACKAGE_END;
  // Data may lie at an unaligned address after the arrays, which a byte copy tolerates.
  CopyMem(Data, &End, sizeof(End));

  EFI_HII_HANDLE HiiHandle = NULL;
  EFI_STATUS Status = gHiiDatabase->NewPackageList(gHiiDatabase, List, DeviceHandle, &HiiHandle);
  FreePool(List);
  return EFI_ERROR(Status) ? NULL : HiiHandle;
}

// A NULL handle is ignored, so the result of a failed HiiAddPackages can be passed in.
VOID EFIAPI HiiRemovePackages(EFI_HII_HANDLE HiiHandle) {
  if (HiiHandle != NULL && gHiiDatabase != NULL) {
    gHiiDatabase->RemovePackageList(gHiiDatabase, HiiHandle);
  }
}
