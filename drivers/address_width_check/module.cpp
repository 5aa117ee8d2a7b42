// AddressWidthCheckDxe: start-up order of the image.
#include "address_width_check.h"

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
