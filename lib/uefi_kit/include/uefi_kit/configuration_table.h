// Looking up the system table's configuration tables.
#pragma once

#include <uefi/uefi.h>

// The table registered under TableGuid; EFI_NOT_FOUND (and *Table NULL) when there is none.
EFI_STATUS EFIAPI EfiGetSystemConfigurationTable(CONST EFI_GUID *TableGuid, VOID **Table);
