// Processor helpers.
#pragma once

#include <uefi/base.h>

// The processor's spin-wait hint.
VOID EFIAPI CpuPause(VOID);

// Stops for good: loops forever on a counter nothing changes, with the pause hint in each
// pass. In a host image the emulator takes the halt instead and ends the boot.
[[noreturn]] VOID EFIAPI CpuDeadLoopWithPause(VOID);

// A value that differs from boot to boot (a free-running counter on real hardware).
UINT64 EFIAPI CpuEntropy(VOID);
