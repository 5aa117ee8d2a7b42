// The PL011 console UART.
#include "console_settings.h"
#include "pl011_registers.h"
#include "uart.h"

#include <platform/board_port.h>
#include <platform_support/pl011.h>
#include <uefi_kit/io_lib.h>

// Polls the flag register until (Flags & Mask) == Want, at most PL011_WAIT_LIMIT reads.
static VOID WaitForFlags(UINTN UartBase, UINT32 Mask, UINT32 Want) {
  // Running out of reads is not reported, so callers carry on as if the flags had matched.
  for (UINT32 Reads = 0; Reads < PL011_WAIT_LIMIT; Reads++) {
    if ((MmioRead32(UartBase + UARTFR) & Mask) == Want) {
      return;
    }
  }
}

// Builds the line control value while it normalises the arguments, then compares it with the
// hardware and writes it if needed. The checks come before the first register access, so a refusal
// leaves the UART as it was, but values already written back, such as the FIFO depth, stay
// changed.
RETURN_STATUS EFIAPI Pl011ConfigurePort(UINTN UartBase, UINT32 UartClockInHz, UINT64 *BaudRate,
                                        UINT32 *ReceiveFifoDepth, EFI_PARITY_TYPE *Parity,
                                        UINT8 *DataBits, EFI_STOP_BITS_TYPE *StopBits) {
  UINT32 LineControl;
  // A depth of 1 to 31 turns the FIFOs off and is written back as 1; 0, or 32 and above, turns
  // them on.
  if (*ReceiveFifoDepth >= 1 && *ReceiveFifoDepth < PL011_FIFO_DEPTH) {
    LineControl = 0;
    *ReceiveFifoDepth = 1;
  } else {
    LineControl = UARTLCR_H_FEN;
    *ReceiveFifoDepth = PL011_FIFO_DEPTH;
  }

  switch (*Parity) {
  case DefaultParity: *Parity = NoParity; break;
  case NoParity: break;
  case EvenParity: LineControl |= UARTLCR_H_PEN | UARTLCR_H_EPS; break;
  case OddParity: LineControl |= UARTLCR_H_PEN; break;
  case MarkParity: LineControl |= UARTLCR_H_PEN | UARTLCR_H_EPS | UARTLCR_H_SPS; break;
  case SpaceParity: LineControl |= UARTLCR_H_PEN | UARTLCR_H_SPS; break;
  default: return RETURN_INVALID_PARAMETER;
  }

  switch (*DataBits) {
  case 0: *DataBits = 8; LineControl |= UARTLCR_H_WLEN_8; break;
  case 8: LineControl |= UARTLCR_H_WLEN_8; break;
  case 7: LineControl |= UARTLCR_H_WLEN_7; break;
  case 6: LineControl |= UARTLCR_H_WLEN_6; break;
  // Five data bits is the zero value of the word length field, so no bit is set.
  case 5: break;
  default: return RETURN_INVALID_PARAMETER;
  }

  switch (*StopBits) {
  case DefaultStopBits: *StopBits = OneStopBit; break;
  case OneStopBit: break;
  case TwoStopBits: LineControl |= UARTLCR_H_STP2; break;
  default: return RETURN_INVALID_PARAMETER;
  }

  if (*BaudRate == 0) {
    *BaudRate = 115200;
  }
  // A rate whose low 32 bits are zero would divide by zero below.
  if (UartClockInHz == 0 || (UINT32)*BaudRate == 0) {
    return RETURN_INVALID_PARAMETER;
  }

  // The divisor in 1/64 steps: clock * 4 / baud, truncated, in 32-bit arithmetic.
  UINT32 Divisor = (UINT32)(UartClockInHz * 4) / (UINT32)*BaudRate;
  // With a 24 MHz clock and 115200 baud the divisor is 96000000 / 115200 = 833, which splits into
  // 13 whole and 1/64.
  UINT32 Integer = Divisor >> 6;
  UINT32 Fraction = Divisor & 0x3F;

  // A UART that already runs with these settings is left alone so output in flight survives.
  if ((MmioRead32(UartBase + UARTCR) & UARTCR_UARTEN) != 0 &&
      MmioRead32(UartBase + UARTLCR_H) == LineControl && MmioRead32(UartBase + UARTIBRD) == Integer &&
      MmioRead32(UartBase + UARTFBRD) == Fraction) {
    return RETURN_SUCCESS;
  }

  // Disabling the UART with bytes still in the FIFO would lose output, so the FIFO gets a bounded
  // time to drain.
  WaitForFlags(UartBase, UARTFR_TXFE, UARTFR_TXFE);
  MmioWrite32(UartBase + UARTCR, 0);
  MmioWrite32(UartBase + UARTIBRD, Integer);
  MmioWrite32(UartBase + UARTFBRD, Fraction);
  // The PL011 takes over new divisor values only on a write to UARTLCR_H, so this write has to
  // follow both divisor writes.
  MmioWrite32(UartBase + UARTLCR_H, LineControl);
  MmioWrite32(UartBase + UARTECR, 0);
  MmioWrite32(UartBase + UARTCR, UARTCR_RXE | UARTCR_TXE | UARTCR_UARTEN);
  return RETURN_SUCCESS;
}

RETURN_STATUS Pl011ConsoleInitialize(VOID) {
  CONSOLE_SETTINGS Settings;
  ReadConsoleSettings(TRUE, &Settings);
  // Zero selects the full depth, so the console runs with its FIFOs on.
  UINT32 FifoDepth = 0;
  return Pl011ConfigurePort(PL011_CONSOLE_BASE, PL011_CONSOLE_CLOCK_HZ, &Settings.BaudRate, &FifoDepth,
                            &Settings.Parity, &Settings.DataBits, &Settings.StopBits);
}

VOID Pl011ConsoleWrite(const UINT8 *Buffer, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    // Waits for room, not for an empty FIFO, so bytes can queue up; when the wait runs out the
    // byte is written anyway.
    WaitForFlags(PL011_CONSOLE_BASE, UARTFR_TXFF, 0);
    MmioWrite8(PL011_CONSOLE_BASE + UARTDR, Buffer[Index]);
  }
}
