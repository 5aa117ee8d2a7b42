/*
 * Measures strings in characters or, with the NUL, in bytes. NULL gives 0 throughout.
 */
#include <uefi_kit/base_lib.h>

#include "string_scan.h"

UINTN EFIAPI StrLen(CONST CHAR16 *String) { return uefi_kit::Length(String); }

UINTN EFIAPI AsciiStrLen(CONST CHAR8 *String) { return uefi_kit::Length(String); }

// u"AB" gives (2 + 1) * 2 = 6 bytes; an empty string gives 2.
UINTN EFIAPI StrSize(CONST CHAR16 *String) {
  return String == NULL ? 0 : (StrLen(String) + 1) * sizeof(CHAR16);
}

UINTN EFIAPI AsciiStrSize(CONST CHAR8 *String) {
  return String == NULL ? 0 : AsciiStrLen(String) + 1;
}

// MaxSize counts characters and is itself returned when no NUL comes before it.
UINTN EFIAPI StrnLenS(CONST CHAR16 *String, UINTN MaxSize) {
  return uefi_kit::LengthUpTo(String, MaxSize);
}

UINTN EFIAPI AsciiStrnLenS(CONST CHAR8 *String, UINTN MaxSize) {
  return uefi_kit::LengthUpTo(String, MaxSize);
}
