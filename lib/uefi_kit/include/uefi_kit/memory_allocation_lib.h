// Boot-services pool allocation.
#pragma once

#include <uefi/base.h>

VOID *EFIAPI AllocatePool(UINTN AllocationSize);
// Allocates and fills with zeros; NULL when the pool is exhausted.
VOID *EFIAPI AllocateZeroPool(UINTN AllocationSize);
VOID EFIAPI FreePool(VOID *Buffer);
