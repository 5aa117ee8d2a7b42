// SataPortPageDxe: start-up order of the image, its entry and unload, and its clean-up list.
#include <bmc_event/logout_report.h>
#include <uefi/protocols/hii_config_routing.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_string.h>
#include <uefi_kit/dxe_dependency.h>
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

// Firmware file and dispatch dependency. The HII start-up step looks up the three protocols
// once, for the page's publication and text updates, and expects all three. The main-formset
// protocol is no term: without it the start-up step installs no trigger, as designed, and the
// page is still published when the setup front end installs the trigger.
DXE_FILE_GUID({0x7f47dd88, 0x885e, 0x409a, {0xb1, 0xf5, 0x5c, 0xdc, 0xdd, 0xfb, 0xbb, 0x6f}});
DXE_DEPENDENCY(
    DepexProtocol(EFI_HII_DATABASE_PROTOCOL_GUID)              // HiiAddPackages, HiiRemovePackages
    && DepexProtocol(EFI_HII_STRING_PROTOCOL_GUID)             // HiiSetString of the port texts
    && DepexProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID));   // expected by the HII start-up step
