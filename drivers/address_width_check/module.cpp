// AddressWidthCheckDxe: start-up order of the image.
#include "address_width_check.h"

#include <uefi_kit/dxe_dependency.h>
#include <uefi_kit/hob_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "AddressWidthCheckDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(HobLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), AddressWidthCheckEntry, NULL, NULL, 0,
};

// Firmware file and dispatch dependency.
DXE_FILE_GUID({0xfc1a3033, 0xefa7, 0x4e57, {0x89, 0xd5, 0xba, 0x5b, 0xad, 0x3d, 0x8c, 0x93}});
// The entry point reads an MMIO marker and joins the ReadyToBoot group; the memory information
// HOB is looked up only at ReadyToBoot, and the HOB list is there from the start of DXE.
DXE_DEPENDENCY(DepexTrue());
