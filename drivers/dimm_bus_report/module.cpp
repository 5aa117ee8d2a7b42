// DimmBusReportDxe: start-up order of the image.
#include "dimm_bus_report.h"

#include <uefi_kit/hob_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "DimmBusReportDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(HobLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), DimmBusReportEntry, NULL, NULL, 0,
};
