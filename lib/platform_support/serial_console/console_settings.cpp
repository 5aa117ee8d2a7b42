/*
 * Turns the console settings bytes of the platform information block into line settings. The
 * defaults go in first, so an early return still leaves a complete structure, and an unknown code
 * falls back to a default instead of failing.
 */
#include "console_settings.h"

#include <platform/board_port.h>
#include <uefi_kit/io_lib.h>

static UINT64 DecodeBaud(UINT8 Code) {
  switch (Code) {
  case 1: return 57600;
  case 2: return 19200;
  default: return 115200;
  }
}

// The 16550 setup subtracts 5 from this result, so nothing below 5 may get through; 0 or 9 gives
// 8.
static UINT8 DecodeDataBits(UINT8 Bits) { return (Bits >= 5 && Bits <= 8) ? Bits : 8; }

VOID ReadConsoleSettings(BOOLEAN ReadLineFormat, CONSOLE_SETTINGS *Settings) {
  Settings->BaudRate = 115200;
  Settings->DataBits = 8;
  Settings->Parity = NoParity;
  Settings->StopBits = OneStopBit;
  if (MmioRead8(PLATFORM_CONSOLE_SETTINGS_MARKER) == CONSOLE_SETTINGS_ABSENT) {
    return;
  }
  Settings->BaudRate = DecodeBaud(MmioRead8(PLATFORM_CONSOLE_BAUD_CODE));
  Settings->DataBits = DecodeDataBits(MmioRead8(PLATFORM_CONSOLE_DATA_BITS));
  if (!ReadLineFormat) {
    return;
  }
  // The console always runs without parity; the byte is read but never honoured.
  (VOID) MmioRead8(PLATFORM_CONSOLE_PARITY);
  Settings->Parity = NoParity;
  UINT8 StopBits = MmioRead8(PLATFORM_CONSOLE_STOP_BITS);
  Settings->StopBits = (StopBits == 1 || StopBits == 2) ? (EFI_STOP_BITS_TYPE)StopBits : OneStopBit;
}
