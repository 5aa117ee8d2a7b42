/*
 * Sends text to the UART by polling, one byte at a time. SerialLine and SerialLineWide both end in
 * PutByte, whose body is chosen at compile time for the 16550 or the PL011.
 */
#include "serial_line.h"

#include "io_port.h"

#include <uefi_kit/io_lib.h>

// Each wait is bounded: a port that never drains costs a line, not the boot.
#define SERIAL_WAIT_LIMIT 100000u

#if defined(__x86_64__)
#define UART_DATA_PORT 0x3F8
#define UART_LINE_STATUS_PORT 0x3FD
#define UART_LSR_THR_EMPTY 0x20

static VOID PutByte(UINT8 Byte) {
  for (UINT32 Poll = 0; Poll < SERIAL_WAIT_LIMIT && (In8(UART_LINE_STATUS_PORT) & UART_LSR_THR_EMPTY) == 0; Poll++) {
  }
  // Also reached when the wait ran out, so the byte is written even while the port still reports
  // busy.
  Out8(UART_DATA_PORT, Byte);
}
#else
#define PL011_DATA 0x09000000ULL
#define PL011_FLAGS (PL011_DATA + 0x18)
#define PL011_FLAG_TX_FULL 0x20

static VOID PutByte(UINT8 Byte) {
  // The opposite sense to the 16550's bit: set means full, so the loop waits while it is set.
  for (UINT32 Poll = 0; Poll < SERIAL_WAIT_LIMIT && (MmioRead32(PL011_FLAGS) & PL011_FLAG_TX_FULL) != 0; Poll++) {
  }
  MmioWrite32(PL011_DATA, Byte);
}
#endif

static VOID PutText(const CHAR8 *Text) {
  for (; *Text != 0; Text++) {
    PutByte((UINT8)*Text);
  }
}

VOID SerialLine(const CHAR8 *Text) {
  PutText(Text);
  PutText("\r\n");
}

VOID SerialLineWide(const CHAR8 *Prefix, const CHAR16 *Text) {
  PutText("QemuPlatformDxe: ");
  PutText(Prefix);
  for (; *Text != 0; Text++) {
    PutByte(*Text < 0x80 ? (UINT8)*Text : (UINT8)'?');
  }
  PutText("\r\n");
}
