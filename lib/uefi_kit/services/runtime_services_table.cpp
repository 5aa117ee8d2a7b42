/*
 * Keeps the system table's runtime services pointer in a global for later callers.
 */
#include <uefi_kit/services.h>

EFI_RUNTIME_SERVICES *gRT;

EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gRT = SystemTable->RuntimeServices;
  return EFI_SUCCESS;
}
