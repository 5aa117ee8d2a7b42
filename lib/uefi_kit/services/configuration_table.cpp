/*
 * Finds a vendor table by GUID with a linear scan of the system table, so gST must be set first.
 * The first match wins.
 */
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/configuration_table.h>
#include <uefi_kit/services.h>

EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(CONST EFI_GUID *TableGuid, VOID **Table) {
  *Table = NULL;
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
