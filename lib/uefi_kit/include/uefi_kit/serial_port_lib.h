// SerialPortLib: the console the debug library writes to. The platform provides it; only
// output is used.
#pragma once

#include <uefi/base.h>

// Programs the console UART; called once at start-up of every image.
RETURN_STATUS EFIAPI SerialPortInitialize(VOID);

// Writes NumberOfBytes bytes unchanged and returns the count handed in.
UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes);
