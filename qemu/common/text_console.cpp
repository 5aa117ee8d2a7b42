/*
 * Sends text to ConOut, widening ASCII lines piece by piece; without a console the text is
 * dropped.
 */
#include "text_console.h"

#include <uefi_kit/services.h>

VOID ConsoleWide(const CHAR16 *Text) {
  if (gST == NULL || gST->ConOut == NULL) {
    return;
  }
  QEMU_TEXT_OUTPUT *Out = (QEMU_TEXT_OUTPUT *)gST->ConOut;
  Out->OutputString(Out, (CHAR16 *)Text);
}

VOID ConsoleLine(const CHAR8 *Text) {
  CHAR16 Buffer[200];
  UINTN Length = 0;
  // Sent in pieces so a line of any length fits the small buffer.
  while (TRUE) {
    BOOLEAN End = *Text == 0;
    // Keeps room for CR, LF and the NUL: a full piece goes out at 197 characters.
    if (End || Length + 3 >= ARRAY_SIZE(Buffer)) {
      if (End) {
        Buffer[Length++] = u'\r';
        Buffer[Length++] = u'\n';
      }
      Buffer[Length] = 0;
      ConsoleWide(Buffer);
      Length = 0;
      if (End) {
        return;
      }
    }
    // The UINT8 cast stops bytes from 0x80 up being sign-extended.
    Buffer[Length++] = (CHAR16)(UINT8)*Text++;
  }
}
