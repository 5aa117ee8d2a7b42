/*
 * Finds the DXE services table by its GUID. The lookup reads gST, which must be set first; gDS is
 * NULL on failure.
 */
#include <uefi_kit/configuration_table.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/dxe_services_lib.h>

EFI_DXE_SERVICES *gDS;

EFI_STATUS EFIAPI DxeServicesTableLibConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID TableGuid = EFI_DXE_SERVICES_TABLE_GUID;
  EFI_STATUS Status = EfiGetSystemConfigurationTable(&TableGuid, (VOID **)&gDS);
  ASSERT_EFI_ERROR(Status);
  return Status;
}
