// Publishing and updating a driver's HII data.
#pragma once

#include <uefi/hii.h>

// Publishes one package list under PackageListGuid for DeviceHandle. The variable arguments
// are package arrays, each a 32-bit total length (counting its own four bytes) followed by
// packages, ended by NULL; the list gets them in that order and an end package. Returns the
// new list's handle, or NULL when it cannot be built or the database refuses it.
EFI_HII_HANDLE EFIAPI HiiAddPackages(CONST EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...);

VOID EFIAPI HiiRemovePackages(EFI_HII_HANDLE HiiHandle);

// Writes String as string StringId in each language of SupportedLanguages (";"-separated), or in
// every language of the package list when it is NULL. A StringId of 0 asks for a new string.
// Returns the string's ID, or 0 when any language could not be written.
EFI_STRING_ID EFIAPI HiiSetString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, CONST EFI_STRING String,
                                  CONST CHAR8 *SupportedLanguages);

// The ";"-separated languages of a package list in pool memory the caller frees; NULL when the
// list has none or cannot be asked.
CHAR8 *EFIAPI HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle);
