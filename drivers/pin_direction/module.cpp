// PinDirectionDxe: start-up order of the image.
#include "pin_direction.h"

#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "PinDirectionDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), PinDirectionEntryPoint, NULL, NULL, 0,
};
