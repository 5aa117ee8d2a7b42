// NetBootTuningDxe: start-up order of the image.
#include "net_boot_tuning.h"

#include <uefi/protocols/pcd.h>
#include <uefi/protocols/variable_architectural.h>
#include <uefi_kit/dxe_dependency.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "NetBootTuningDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), NetBootTuningEntry, NULL, NULL, 0,
};

// Firmware file and dispatch dependency. The network stack reads the two PCDs when it starts;
// it has to come after this driver, which only its own dependency (or the flash order) can say.
DXE_FILE_GUID({0xc33f6673, 0x2b59, 0x48be, {0x93, 0x84, 0x0d, 0xaf, 0xe8, 0x8b, 0xf9, 0x06}});
DXE_DEPENDENCY(
    DepexProtocol(PCD_PROTOCOL_GUID)                     // the entry point sets the two network PCDs
    && DepexProtocol(EFI_VARIABLE_ARCH_PROTOCOL_GUID));  // after reading OemConfig1 with GetVariable
