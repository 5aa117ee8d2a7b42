// QemuSignalReadyToBoot: signals the ReadyToBoot event group from the shell, as the boot
// manager does just before it starts a boot option, so the drivers' ReadyToBoot work runs
// while the shell still captures the console.
#include "text_console.h"

#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuSignalReadyToBoot";

static VOID EFIAPI Nothing(EFI_EVENT, VOID *) {}

static EFI_STATUS EFIAPI SignalReadyToBoot(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID ReadyToBoot = EFI_EVENT_GROUP_READY_TO_BOOT;
  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, NULL, &ReadyToBoot, &Event);
  if (EFI_ERROR(Status)) {
    ConsoleLine("QemuSignalReadyToBoot: cannot join the ReadyToBoot group");
    return Status;
  }
  // Signalling one member signals the whole group; the notifications run before this returns
  // to a TPL below theirs, which is at once (the shell runs at TPL_APPLICATION).
  gBS->SignalEvent(Event);
  gBS->CloseEvent(Event);
  ConsoleLine("QemuSignalReadyToBoot: ReadyToBoot signalled");
  return EFI_SUCCESS;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), SignalReadyToBoot, NULL, NULL, 0,
};
