/*
 * Publishes the main-formset protocol and turns the first sign of setup entry into one optional
 * trigger protocol. Two paths lead to SetupEntered: an event in the enter-setup group, and a
 * wrapper put in place of the form browser's SendForm. Both share mSetupEntered, so the path that
 * comes first does the work and later calls return at once. OnFormBrowser places the wrapper, run
 * by a protocol notification or by the one signal WatchFormBrowser sends itself.
 */
#include "setup_front_end.h"

#include "enter_setup_group.h"
#include "form_browser.h"
#include "scenario_block.h"
#include "serial_line.h"

#include <platform/setup_formset.h>
#include <uefi_kit/services.h>

static MAIN_FORMSET_PROTOCOL mMainFormset;
static BOOLEAN mSetupEntered;
static EFI_FORM_BROWSER2_PROTOCOL *mBrowser;
static decltype(EFI_FORM_BROWSER2_PROTOCOL::SendForm) mFirmwareSendForm;

static VOID InitializeList(LIST_ENTRY *Head) {
  Head->ForwardLink = Head;
  Head->BackLink = Head;
}

static VOID SetupEntered(const CHAR8 *How) {
  if (mSetupEntered) {
    return;
  }
  // Set before the install: installing a protocol can run notify functions, and one that shows a
  // form comes back here through SendFormInSetup. It also means a failed install is not tried
  // again.
  mSetupEntered = TRUE;
  SerialLine(How);
  if (Scenario()->InstallSetupTrigger == 0) {
    SerialLine("QemuPlatformDxe: setup entered, no trigger in this scenario");
    return;
  }
  EFI_GUID Trigger = SETUP_FORMSET_TRIGGER_PROTOCOL_GUID;
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &Trigger, EFI_NATIVE_INTERFACE, NULL);
  SerialLine(EFI_ERROR(Status) ? "QemuPlatformDxe: setup-formset trigger failed"
                               : "QemuPlatformDxe: setup-formset trigger installed");
}

static VOID EFIAPI OnEnterSetupGroup(EFI_EVENT Event, VOID *Context) {
  SetupEntered("QemuPlatformDxe: setup entered through the enter-setup group");
}

// The firmware's form browser with setup entry noted first: whoever shows a form is in setup.
static EFI_STATUS EFIAPI SendFormInSetup(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handles,
                                         UINTN HandleCount, EFI_GUID *FormSetGuid, UINT16 FormId,
                                         const EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                                         EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  SetupEntered("QemuPlatformDxe: setup entered at the form browser's first call");
  return mFirmwareSendForm(This, Handles, HandleCount, FormSetGuid, FormId, ScreenDimensions, ActionRequest);
}

// The browser is the firmware's own driver, dispatched before or after this one: wrap its
// SendForm in place once it is there, so every caller (the firmware's setup front page too)
// goes through the wrapper.
static VOID EFIAPI OnFormBrowser(EFI_EVENT Event, VOID *Context) {
  EFI_GUID Guid = EFI_FORM_BROWSER2_PROTOCOL_GUID;
  // The first signal may come before there is a browser; the event then stays open for the
  // notification. A second wrap must not happen: it would save SendFormInSetup as the firmware's
  // function, and the wrapper would call itself without end.
  if (mBrowser != NULL || EFI_ERROR(gBS->LocateProtocol(&Guid, NULL, (VOID **)&mBrowser))) {
    return;
  }
  // Saved before the pointer is replaced, because the wrapper calls through it.
  mFirmwareSendForm = mBrowser->SendForm;
  mBrowser->SendForm = SendFormInSetup;
  gBS->CloseEvent(Event);
  SerialLine("QemuPlatformDxe: watching the form browser for setup entry");
}

static EFI_STATUS WatchFormBrowser(VOID) {
  EFI_GUID Guid = EFI_FORM_BROWSER2_PROTOCOL_GUID;
  VOID *Registration = NULL;
  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnFormBrowser, NULL, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->RegisterProtocolNotify(&Guid, Event, &Registration);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gBS->SignalEvent(Event);  // a browser installed before this driver
}

EFI_STATUS InstallSetupFrontEnd(VOID) {
  // An empty list head points at itself both ways. This comes before the install, since a driver
  // notified of the protocol may walk the lists at once.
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
  Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnEnterSetupGroup, NULL, &Group, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return WatchFormBrowser();
}
