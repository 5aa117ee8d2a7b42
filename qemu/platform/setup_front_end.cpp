#include "setup_front_end.h"

#include "enter_setup_group.h"
#include "scenario_block.h"
#include "text_console.h"

#include <platform/setup_formset.h>
#include <uefi_kit/services.h>

static MAIN_FORMSET_PROTOCOL mMainFormset;

static VOID InitializeList(LIST_ENTRY *Head) {
  Head->ForwardLink = Head;
  Head->BackLink = Head;
}

static VOID EFIAPI OnEnterSetup(EFI_EVENT Event, VOID *Context) {
  if (Scenario()->InstallSetupTrigger == 0) {
    ConsoleLine("QemuPlatformDxe: setup entered, no trigger in this scenario");
    return;
  }
  EFI_GUID Trigger = SETUP_FORMSET_TRIGGER_PROTOCOL_GUID;
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &Trigger, EFI_NATIVE_INTERFACE, NULL);
  ConsoleLine(EFI_ERROR(Status) ? "QemuPlatformDxe: setup-formset trigger failed"
                                : "QemuPlatformDxe: setup-formset trigger installed");
}

EFI_STATUS InstallSetupFrontEnd(VOID) {
  InitializeList(&mMainFormset.FormsetList);
  InitializeList(&mMainFormset.SecondList);
  EFI_GUID MainFormset = MAIN_FORMSET_PROTOCOL_GUID;
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &MainFormset, EFI_NATIVE_INTERFACE, &mMainFormset);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_GUID Group = QEMU_ENTER_SETUP_GROUP_GUID;
  EFI_EVENT Event = NULL;
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnEnterSetup, NULL, &Group, &Event);
}
