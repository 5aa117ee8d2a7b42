// PinDirectionDxe: start-up order of the image.
#include "pin_direction.h"

#include <uefi_kit/dxe_dependency.h>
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

// Firmware file and dispatch dependency.
DXE_FILE_GUID({0x1e144cbf, 0x66fc, 0x40a2, {0x82, 0xe3, 0x1b, 0xb0, 0x90, 0xb7, 0xae, 0x51}});
DXE_DEPENDENCY(DepexTrue());  // the entry point uses only the board type and MMIO registers
