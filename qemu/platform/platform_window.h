// The RAM window that stands in for the real board's platform information block, CPLD, GPIO
// and marker words under QEMU.
#pragma once

#include <uefi/uefi.h>

// Takes the window's pages at their fixed address, so nothing else in the firmware can use
// them, and fills them from the scenario.
EFI_STATUS ReservePlatformWindow(VOID);
