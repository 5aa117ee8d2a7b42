/*
 * Printf-style front ends to FormatToBuffer that differ in the character width of the output and
 * of the format. The variadic forms start a va_list, pass it to the matching V form and end it
 * again. BufferSize is in bytes throughout, while the result counts characters without the NUL.
 */
#include <uefi_kit/print_lib.h>

#include "format_engine.h"

UINTN EFIAPI UnicodeVSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize,
                            CONST CHAR16 *FormatString, va_list Marker) {
  // Bytes become whole CHAR16 units, rounded down: 9 bytes give a capacity of 4, that is 3
  // characters and the NUL, while 0 or 1 byte gives 0 and nothing is written.
  return uefi_kit::FormatToBuffer(StartOfBuffer, TRUE, BufferSize / sizeof(CHAR16), FormatString, TRUE, Marker);
}

UINTN EFIAPI UnicodeSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize,
                           CONST CHAR16 *FormatString, ...) {
  va_list Marker;
  va_start(Marker, FormatString);
  UINTN Written = UnicodeVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  va_end(Marker);
  return Written;
}

UINTN EFIAPI UnicodeVSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize,
                                       CONST CHAR8 *FormatString, va_list Marker) {
  return uefi_kit::FormatToBuffer(StartOfBuffer, TRUE, BufferSize / sizeof(CHAR16), FormatString, FALSE, Marker);
}

UINTN EFIAPI UnicodeSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize,
                                      CONST CHAR8 *FormatString, ...) {
  va_list Marker;
  va_start(Marker, FormatString);
  UINTN Written = UnicodeVSPrintAsciiFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  va_end(Marker);
  return Written;
}

UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                          va_list Marker) {
  // A CHAR8 is one byte, so the size is already the capacity.
  return uefi_kit::FormatToBuffer(StartOfBuffer, FALSE, BufferSize, FormatString, FALSE, Marker);
}

UINTN EFIAPI AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                         ...) {
  va_list Marker;
  va_start(Marker, FormatString);
  UINTN Written = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  va_end(Marker);
  return Written;
}

UINTN EFIAPI AsciiSPrintS(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                          ...) {
  if (StartOfBuffer == NULL || BufferSize == 0) {
    return 0;
  }
  // An oversized buffer is refused with an empty string before any formatting. The null and zero
  // checks above must come first, because this branch stores into the buffer.
  if (BufferSize > ASCII_SPRINT_S_MAX_BUFFER) {
    StartOfBuffer[0] = '\0';
    return 0;
  }
  va_list Marker;
  va_start(Marker, FormatString);
  UINTN Written = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  va_end(Marker);
  return Written;
}
