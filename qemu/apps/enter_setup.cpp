// QemuEnterSetup: enters setup for a scenario by signalling the enter-setup group, which the
// platform driver answers.
#include "enter_setup_group.h"
#include "text_console.h"

#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuEnterSetup";

// An EVT_NOTIFY_SIGNAL event must have a notification function; this one is empty because the work
// is done by the group's other members.
static VOID EFIAPI Nothing(EFI_EVENT, VOID *) {}

static EFI_STATUS EFIAPI EnterSetup(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID Group = QEMU_ENTER_SETUP_GROUP_GUID;
  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, NULL, &Group, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Signalling one member signals the whole group. Notifications above the caller's TPL run before
  // this returns, so the event can be closed straight away.
  gBS->SignalEvent(Event);
  gBS->CloseEvent(Event);
  ConsoleLine("QemuEnterSetup: setup entered");
  return EFI_SUCCESS;
}

// EnterSetup calls through gBS, which the first step sets.
static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), EnterSetup, NULL, NULL, 0,
};
