// The platform driver's own lines, written straight to the machine's serial port (X64: the
// 16550 at I/O 0x3F8; AArch64: the PL011 at 0x09000000). The driver speaks while the DXE
// dispatcher runs it, long before the firmware connects its text console; the port itself
// puts the lines into the runner's capture at any time of the boot.
#pragma once

#include <uefi/uefi.h>

// Writes an ASCII line, CR LF added.
VOID SerialLine(const CHAR8 *Text);
// Writes "QemuPlatformDxe: PREFIX" and the UCS-2 TEXT (non-ASCII as '?') as one line.
VOID SerialLineWide(const CHAR8 *Prefix, const CHAR16 *Text);
