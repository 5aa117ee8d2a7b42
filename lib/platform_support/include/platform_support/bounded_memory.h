// Memory operations that take the destination's capacity and refuse what does not fit.
// A refusal leaves the destination untouched (bad capacity, no destination) or zero-filled
// over its whole capacity, never holding part of a copy.
#pragma once

#include <uefi/base.h>

#define BOUNDED_MEMORY_MAX_SIZE 0x7FFFFFFFu

// Copy of non-overlapping areas; overlap is refused with RETURN_ACCESS_DENIED.
RETURN_STATUS EFIAPI MemCpyS(VOID *Dest, UINTN DestMax, const VOID *Src, UINTN Count);
// Copy that allows overlapping areas.
RETURN_STATUS EFIAPI MemMoveS(VOID *Dest, UINTN DestMax, const VOID *Src, UINTN Count);
RETURN_STATUS EFIAPI MemZeroS(VOID *Dest, UINTN DestMax, UINTN Count);
