// The console settings bytes of the platform information block, decoded.
#pragma once

#include <uefi/serial_types.h>

typedef struct {
  UINT64 BaudRate;
  UINT8 DataBits;
  EFI_PARITY_TYPE Parity;
  EFI_STOP_BITS_TYPE StopBits;
} CONSOLE_SETTINGS;

// Reads the marker and, unless it says "no settings", the baud code and data bits; with
// ReadLineFormat also the parity and stop bits (only the PL011 uses them).
VOID ReadConsoleSettings(BOOLEAN ReadLineFormat, CONSOLE_SETTINGS *Settings);
