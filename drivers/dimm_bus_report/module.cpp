// DimmBusReportDxe: start-up order of the image.
#include "dimm_bus_report.h"

#include <platform/ipmi_interface.h>
#include <uefi_kit/dxe_dependency.h>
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

// Firmware file and dispatch dependency.
DXE_FILE_GUID({0x7a24c1dd, 0x687f, 0x40ba, {0xb4, 0x2f, 0x3c, 0xdb, 0x16, 0x67, 0x72, 0xc7}});
DXE_DEPENDENCY(DepexProtocol(IPMI_INTERFACE_PROTOCOL_GUID));  // the entry point sends the report to the BMC
