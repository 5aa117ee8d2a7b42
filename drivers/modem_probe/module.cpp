// ModemProbeDxe: start-up order of the image.
#include "modem_probe.h"

#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "ModemProbeDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), ModemProbeEntryPoint, NULL, NULL, 0,
};
