// Finding the SATA information page's package list in the firmware's HII database.
#pragma once

#include <uefi/protocols/hii_database.h>

// The HII handle of the package list named by the page's formset GUID, or NULL.
EFI_HII_HANDLE FindSataPagePackageList(EFI_HII_DATABASE_PROTOCOL *Database);
