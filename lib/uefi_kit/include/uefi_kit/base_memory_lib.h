// BaseMemoryLib: copying, filling and comparing memory, and the GUID helpers. Lengths are in
// bytes. None of these calls the C library.
#pragma once

#include <uefi/base.h>

// Copies Length bytes and returns DestinationBuffer. Overlapping areas are copied correctly, as
// if through a temporary buffer.
VOID *EFIAPI CopyMem(VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length);

// Fill Length bytes and return Buffer. SetMem16 and SetMem32 store whole values: Length is
// rounded down to a multiple of the value's size, and Buffer must be aligned for it.
VOID *EFIAPI SetMem(VOID *Buffer, UINTN Length, UINT8 Value);
VOID *EFIAPI SetMem16(VOID *Buffer, UINTN Length, UINT16 Value);
VOID *EFIAPI SetMem32(VOID *Buffer, UINTN Length, UINT32 Value);
VOID *EFIAPI ZeroMem(VOID *Buffer, UINTN Length);

// Difference of the first differing pair of bytes (Destination minus Source, both unsigned),
// 0 when the areas are equal or Length is 0.
INTN EFIAPI CompareMem(CONST VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length);

// TRUE when the two GUIDs are identical.
BOOLEAN EFIAPI CompareGuid(CONST GUID *Guid1, CONST GUID *Guid2);

// Copies *SourceGuid to *DestinationGuid and returns DestinationGuid.
GUID *EFIAPI CopyGuid(GUID *DestinationGuid, CONST GUID *SourceGuid);
