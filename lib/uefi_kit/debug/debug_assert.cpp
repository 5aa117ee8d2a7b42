/*
 * Formats a failed assertion as one line of text and writes it to the serial port.
 * DebugAssertEnabled answers FALSE, but DebugAssert does not consult it and prints whenever it is
 * called.
 */
#include <uefi_kit/base_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/print_lib.h>
#include <uefi_kit/serial_port_lib.h>

BOOLEAN EFIAPI DebugAssertEnabled(VOID) { return FALSE; }

VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description) {
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  AsciiSPrint(Buffer, sizeof(Buffer), "ASSERT [%a] %a(%d): %a\n", gEfiCallerBaseName, FileName,
              (int)LineNumber, Description);
  SerialPortWrite((UINT8 *)Buffer, AsciiStrLen(Buffer));
  // No breakpoint and no halt: the caller goes on.
}
