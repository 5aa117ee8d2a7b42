// The 16550-compatible console UART: one byte in flight at a time.
#include "console_settings.h"
#include "uart.h"
#include "uart16550_registers.h"

#include <platform/board_port.h>
#include <uefi_kit/io_lib.h>

static VOID WaitForTransmitterEmpty(VOID) {
  for (UINT32 Reads = 0; Reads < UART16550_WAIT_LIMIT; Reads++) {
    if ((MmioRead8(UART16550_CONSOLE_BASE + UART16550_LSR) & UART16550_LSR_TEMT) != 0) {
      return;
    }
  }
}

RETURN_STATUS Uart16550ConsoleInitialize(VOID) {
  CONSOLE_SETTINGS Settings;
  ReadConsoleSettings(FALSE, &Settings);
  UINT8 LineControl = (UINT8)(Settings.DataBits - 5);
  UINT32 Divisor = UART16550_DIVISOR_CLOCK / (16 * (UINT32)Settings.BaudRate);

  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_LCR, LineControl);
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_FCR, UART16550_FCR_ENABLE_AND_CLEAR);
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_LCR, LineControl | UART16550_LCR_DLAB);
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_THR, (UINT8)(Divisor & 0xFF));
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_IER, 0);
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_LCR, LineControl);
  MmioWrite8(UART16550_CONSOLE_BASE + UART16550_IER, 0);
  return RETURN_SUCCESS;
}

VOID Uart16550ConsoleWrite(const UINT8 *Buffer, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    // The byte goes out even when the UART never reports ready: a stuck UART costs time,
    // never the boot.
    WaitForTransmitterEmpty();
    MmioWrite8(UART16550_CONSOLE_BASE + UART16550_THR, Buffer[Index]);
    WaitForTransmitterEmpty();
  }
}
