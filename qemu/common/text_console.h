// Writing to the firmware's text console (ConOut), which OVMF and AAVMF mirror on the serial
// port the scenario runner captures. Only the first two members of the simple text output
// protocol are needed.
#pragma once

#include <uefi/uefi.h>

typedef struct {
  VOID *Reset;
  EFI_STATUS(EFIAPI *OutputString)(VOID *This, CHAR16 *String);
} QEMU_TEXT_OUTPUT;

// Writes an ASCII line (CR LF added) to ConOut.
VOID ConsoleLine(const CHAR8 *Text);
// Writes a UCS-2 string to ConOut as it is.
VOID ConsoleWide(const CHAR16 *Text);
