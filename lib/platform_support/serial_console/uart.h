// The two console UARTs behind the serial port library.
#pragma once

#include <uefi/base.h>

RETURN_STATUS Pl011ConsoleInitialize(VOID);
VOID Pl011ConsoleWrite(const UINT8 *Buffer, UINTN Count);
RETURN_STATUS Uart16550ConsoleInitialize(VOID);
VOID Uart16550ConsoleWrite(const UINT8 *Buffer, UINTN Count);
