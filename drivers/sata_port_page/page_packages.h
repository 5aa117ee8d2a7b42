// The SATA information page's HII data, in the form HiiAddPackages takes: each array is a 32-bit
// total length followed by its packages.
#pragma once

#include <uefi/base.h>

#define SATA_PAGE_STRINGS_SIZE 552
#define SATA_PAGE_FORMS_SIZE 184

// The en-US string package, then the zh-Hans one.
extern const UINT8 *const SataPortPageStrings;
// One forms package with the "SATA Information" form.
extern const UINT8 *const SataPortPageForms;
