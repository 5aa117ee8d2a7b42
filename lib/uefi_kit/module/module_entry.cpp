// The driver image's entry: library start-up, the driver's entry point, and clean-up after a
// failed entry or at unload.
#include <uefi_kit/module.h>
#include <uefi_kit/stack_guard.h>

static VOID RunSteps(const LIBRARY_STEP *Steps, UINTN Count, EFI_HANDLE ImageHandle,
                     EFI_SYSTEM_TABLE *SystemTable) {
  // Library step failures only reach (disabled) assertions, as in the firmware's own glue.
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Steps[Index].Base != NULL) {
      Steps[Index].Base();
    } else if (Steps[Index].Dxe != NULL) {
      Steps[Index].Dxe(ImageHandle, SystemTable);
    }
  }
}

// The system table the image was started with, for the clean-up steps at unload.
static EFI_SYSTEM_TABLE *mSystemTable;

static EFI_STATUS EFIAPI DriverUnloadHandler(EFI_HANDLE ImageHandle) {
  EFI_STATUS Status = gModule.Unload(ImageHandle);
  if (!EFI_ERROR(Status)) {
    RunSteps(gModule.Destructors, gModule.DestructorCount, ImageHandle, mSystemTable);
  }
  return Status;
}

// Offers the unload hook through the image's loaded-image protocol. The lookup goes straight
// to the system table: no library state is needed for it.
static VOID InstallUnloadHandler(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  VOID *Interface = NULL;
  EFI_STATUS Status = SystemTable->BootServices->HandleProtocol(ImageHandle, &LoadedImageGuid, &Interface);
  if (!EFI_ERROR(Status) && Interface != NULL) {
    ((EFI_LOADED_IMAGE_PROTOCOL *)Interface)->Unload = DriverUnloadHandler;
  }
}

extern "C" __attribute__((visibility("default"))) STACK_GUARD_SETUP EFI_STATUS EFIAPI
_ModuleEntryPoint(EFI_HANDLE ImageHandle,
                                                                  EFI_SYSTEM_TABLE *SystemTable) {
  InitializeStackGuard();
  mSystemTable = SystemTable;
  RunSteps(gModule.Constructors, gModule.ConstructorCount, ImageHandle, SystemTable);
  if (gModule.Unload != NULL) {
    InstallUnloadHandler(ImageHandle, SystemTable);
  }
  EFI_STATUS Status = gModule.EntryPoint(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    RunSteps(gModule.Destructors, gModule.DestructorCount, ImageHandle, SystemTable);
  }
  return Status;
}
