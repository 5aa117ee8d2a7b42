/*
 * Takes boot-services data pool through gBS, which its library constructor must have set first; a
 * failed allocation comes back as NULL and is never zeroed.
 */
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

VOID *EFIAPI AllocatePool(UINTN AllocationSize) {
  VOID *Buffer = NULL;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, AllocationSize, &Buffer))) {
    return NULL;
  }
  return Buffer;
}

VOID *EFIAPI AllocateZeroPool(UINTN AllocationSize) {
  VOID *Buffer = AllocatePool(AllocationSize);
  if (Buffer != NULL) {
    ZeroMem(Buffer, AllocationSize);
  }
  return Buffer;
}

VOID EFIAPI FreePool(VOID *Buffer) { gBS->FreePool(Buffer); }
