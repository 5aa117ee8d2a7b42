// PL011 UART programming.
#pragma once

#include <uefi/serial_types.h>

// Validates the requested line settings, writes back the values it uses, and programs the
// UART unless it already runs with exactly these settings.
RETURN_STATUS EFIAPI Pl011ConfigurePort(UINTN UartBase, UINT32 UartClockInHz, UINT64 *BaudRate,
                                        UINT32 *ReceiveFifoDepth, EFI_PARITY_TYPE *Parity,
                                        UINT8 *DataBits, EFI_STOP_BITS_TYPE *StopBits);
