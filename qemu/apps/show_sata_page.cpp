// QemuShowSataPage: asks the firmware's own setup browser to show the SATA page's formset. The
// browser draws it on the console and returns once the user (the scenario runner, by sending
// ESC) leaves the page.
#include "form_browser.h"
#include "sata_guids.h"
#include "sata_page_lookup.h"
#include "text_console.h"

#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuShowSataPage";

static EFI_STATUS EFIAPI ShowSataPage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID DatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
  EFI_GUID BrowserGuid = EFI_FORM_BROWSER2_PROTOCOL_GUID;
  EFI_HII_DATABASE_PROTOCOL *Database = NULL;
  EFI_FORM_BROWSER2_PROTOCOL *Browser = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&DatabaseGuid, NULL, (VOID **)&Database)) ||
      EFI_ERROR(gBS->LocateProtocol(&BrowserGuid, NULL, (VOID **)&Browser))) {
    ConsoleLine("QemuShowSataPage: the firmware has no HII database or form browser");
    return EFI_NOT_FOUND;
  }
  EFI_HII_HANDLE Page = FindSataPagePackageList(Database);
  if (Page == NULL) {
    ConsoleLine("QemuShowSataPage: no SATA page package list in the HII database");
    return EFI_NOT_FOUND;
  }
  EFI_GUID Formset = SATA_SETUP_FORMSET_GUID;
  EFI_BROWSER_ACTION_REQUEST Action = 0;
  // The runner cuts the browser's screen out of the capture between this line and the next.
  ConsoleLine("QemuShowSataPage: showing the page");
  EFI_STATUS Status = Browser->SendForm(Browser, &Page, 1, &Formset, 0, NULL, &Action);
  ConsoleLine(EFI_ERROR(Status) ? "QemuShowSataPage: the browser refused the page" : "QemuShowSataPage: page closed");
  return Status;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), ShowSataPage, NULL, NULL, 0,
};
