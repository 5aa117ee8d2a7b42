/*
 * Searches the HII database for the package list that carries the SATA formset GUID. It lists the
 * handles, then exports the lists one by one until a GUID matches. Both database calls are made
 * twice, first with size 0 to learn the size and then to fill a pool buffer.
 */
#include "sata_page_lookup.h"

#include "sata_guids.h"

#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/memory_allocation_lib.h>

#define HII_PACKAGE_TYPE_ALL 0x00

// The package list's GUID is the first field of its exported header.
static BOOLEAN PackageListIsSataPage(EFI_HII_DATABASE_PROTOCOL *Database, EFI_HII_HANDLE Handle) {
  UINTN Size = 0;
  // Any other answer means there is no size to allocate for.
  if (Database->ExportPackageLists(Database, Handle, &Size, NULL) != EFI_BUFFER_TOO_SMALL) {
    return FALSE;
  }
  EFI_HII_PACKAGE_LIST_HEADER *List = (EFI_HII_PACKAGE_LIST_HEADER *)AllocateZeroPool(Size);
  if (List == NULL) {
    return FALSE;
  }
  EFI_GUID Page = SATA_SETUP_FORMSET_GUID;
  // The order matters: the header is read only after the export has succeeded.
  BOOLEAN Match = !EFI_ERROR(Database->ExportPackageLists(Database, Handle, &Size, List)) &&
                  CompareGuid(&List->PackageListGuid, &Page);
  FreePool(List);
  return Match;
}

EFI_HII_HANDLE FindSataPagePackageList(EFI_HII_DATABASE_PROTOCOL *Database) {
  UINTN Size = 0;
  if (Database->ListPackageLists(Database, HII_PACKAGE_TYPE_ALL, NULL, &Size, NULL) != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  EFI_HII_HANDLE *Handles = (EFI_HII_HANDLE *)AllocateZeroPool(Size);
  if (Handles == NULL) {
    return NULL;
  }
  EFI_HII_HANDLE Found = NULL;
  if (!EFI_ERROR(Database->ListPackageLists(Database, HII_PACKAGE_TYPE_ALL, NULL, &Size, Handles))) {
    // Size is in bytes, as the second call left it.
    for (UINTN Index = 0; Index < Size / sizeof(EFI_HII_HANDLE) && Found == NULL; Index++) {
      if (PackageListIsSataPage(Database, Handles[Index])) {
        Found = Handles[Index];
      }
    }
  }
  // Frees only the array; the handle returned belongs to the database.
  FreePool(Handles);
  return Found;
}
