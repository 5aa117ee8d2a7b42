// The serial port library: the board's console UART, chosen by board type at every call.
#include "uart.h"

#include <platform/board_port.h>
#include <platform_support/board_id.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/serial_port_lib.h>

RETURN_STATUS EFIAPI SerialPortInitialize(VOID) {
  return IsPl011ConsoleBoard() == 1 ? Pl011ConsoleInitialize() : Uart16550ConsoleInitialize();
}

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  BOOLEAN Pl011 = IsPl011ConsoleBoard() == 1;
  // The switch is read at every write so that output can be turned on and off at run time.
  if (MmioRead32(PLATFORM_CONSOLE_OUTPUT_SWITCH) == 0) {
    return NumberOfBytes;
  }
  if (Pl011) {
    Pl011ConsoleWrite(Buffer, NumberOfBytes);
  } else {
    Uart16550ConsoleWrite(Buffer, NumberOfBytes);
  }
  return NumberOfBytes;
}
