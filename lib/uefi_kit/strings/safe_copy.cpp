/*
 * Bounded string copy and append for both character widths, each handing the shared templates the
 * limit of its own character type.
 */
#include <uefi_kit/base_lib.h>

#include "bounded_copy.h"

RETURN_STATUS EFIAPI StrCpyS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source) {
  // MAX_UINTN sets no limit of its own: a source that does not fit in DestMax is refused, not cut.
  return uefi_kit::CopyBounded(Destination, DestMax, Source, MAX_UINTN, RSIZE_MAX);
}

RETURN_STATUS EFIAPI StrnCpyS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source,
                              UINTN Length) {
  // CopyBounded checks only DestMax against the limit, so Length is checked here. Copying "ABCDE"
  // with Length 3 stores "ABC" if DestMax is 4, but is refused if DestMax is 3.
  if (Length > RSIZE_MAX) {
    return RETURN_INVALID_PARAMETER;
  }
  return uefi_kit::CopyBounded(Destination, DestMax, Source, Length, RSIZE_MAX);
}

RETURN_STATUS EFIAPI StrCatS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source) {
  return uefi_kit::AppendBounded(Destination, DestMax, Source, RSIZE_MAX);
}

RETURN_STATUS EFIAPI AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source) {
  return uefi_kit::CopyBounded(Destination, DestMax, Source, MAX_UINTN, ASCII_RSIZE_MAX);
}

RETURN_STATUS EFIAPI AsciiStrnCpyS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source,
                                   UINTN Length) {
  if (Length > ASCII_RSIZE_MAX) {
    return RETURN_INVALID_PARAMETER;
  }
  return uefi_kit::CopyBounded(Destination, DestMax, Source, Length, ASCII_RSIZE_MAX);
}

RETURN_STATUS EFIAPI AsciiStrCatS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source) {
  return uefi_kit::AppendBounded(Destination, DestMax, Source, ASCII_RSIZE_MAX);
}
