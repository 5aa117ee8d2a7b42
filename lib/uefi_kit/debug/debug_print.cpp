/*
 * Formats debug messages in a stack buffer and sends them to the serial port. Both enabled queries
 * answer TRUE, so the filtering here is done by the level mask in DebugVPrint, which DebugPrint
 * also goes through.
 */
#include <uefi_kit/base_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/print_lib.h>
#include <uefi_kit/serial_port_lib.h>

BOOLEAN EFIAPI DebugPrintEnabled(VOID) { return TRUE; }

BOOLEAN EFIAPI DebugPrintLevelEnabled(UINTN ErrorLevel) { return TRUE; }

VOID EFIAPI DebugVPrint(UINTN ErrorLevel, CONST CHAR8 *Format, va_list Marker) {
  if ((ErrorLevel & DEBUG_PRINT_ERROR_LEVEL) == 0) {
    return;
  }
  // One write per message, so the console receives each message whole.
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  // Text that does not fit in the buffer is cut off.
  AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  SerialPortWrite((UINT8 *)Buffer, AsciiStrLen(Buffer));
}

VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...) {
  va_list Marker;
  va_start(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  va_end(Marker);
}
