// SataPortPageDxe: start-up order of the image, its entry and unload, and its clean-up list.
#include <bmc_event/logout_report.h>
#include <uefi_kit/dxe_services_lib.h>
#include <uefi_kit/hii_services_lib.h>
#include <uefi_kit/hob_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

#include "main_formset/install_main_formset.h"
#include "sata_port_page.h"

const CHAR8 *const gEfiCallerBaseName = "SataPortPageDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
    DXE_STEP(UefiHiiServicesLibConstructor),
    DXE_STEP(InstallMainFormsetConstructor),
    DXE_STEP(DxeServicesTableLibConstructor),
    DXE_STEP(HobLibConstructor),
};

// The logout record goes to the BMC whenever the page driver leaves: unloaded, or its entry
// point failed after the start-up steps.
static const LIBRARY_STEP mDestructors[] = {
    DXE_STEP(InstallMainFormsetDestructor),
    BASE_STEP(LogoutReportLibDestructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), SataSetupEntryPoint, SataSetupUnload, mDestructors,
    ARRAY_SIZE(mDestructors),
};
