#include <uefi_kit/base_lib.h>

#include "bounded_copy.h"

// DestMax counts characters of the destination, so its limit is the destination's.

RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(CONST CHAR8 *Source, CHAR16 *Destination,
                                           UINTN DestMax) {
  return uefi_kit::CopyBounded(Destination, DestMax, Source, MAX_UINTN, RSIZE_MAX);
}

RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(CONST CHAR16 *Source, CHAR8 *Destination,
                                           UINTN DestMax) {
  return uefi_kit::CopyBounded(Destination, DestMax, Source, MAX_UINTN, ASCII_RSIZE_MAX);
}
