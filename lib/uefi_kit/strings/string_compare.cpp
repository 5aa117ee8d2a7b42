/*
 * Compares strings up to a NUL, a difference or Length characters. The result is the difference of
 * the two character codes, not just a sign, and Length 0 compares equal without reading either
 * string.
 */
#include <uefi_kit/base_lib.h>

#include "string_scan.h"

INTN EFIAPI StrCmp(CONST CHAR16 *FirstString, CONST CHAR16 *SecondString) {
  return uefi_kit::CompareUpTo(FirstString, SecondString, MAX_UINTN);
}

INTN EFIAPI StrnCmp(CONST CHAR16 *FirstString, CONST CHAR16 *SecondString, UINTN Length) {
  return uefi_kit::CompareUpTo(FirstString, SecondString, Length);
}

INTN EFIAPI AsciiStrCmp(CONST CHAR8 *FirstString, CONST CHAR8 *SecondString) {
  return uefi_kit::CompareUpTo(FirstString, SecondString, MAX_UINTN);
}

INTN EFIAPI AsciiStrnCmp(CONST CHAR8 *FirstString, CONST CHAR8 *SecondString, UINTN Length) {
  return uefi_kit::CompareUpTo(FirstString, SecondString, Length);
}
