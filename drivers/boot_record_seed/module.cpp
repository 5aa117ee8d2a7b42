// BootRecordSeedDxe: start-up order of the image.
#include "boot_record_seed.h"

#include <uefi/protocols/pcd.h>
#include <uefi/protocols/variable_architectural.h>
#include <uefi_kit/dxe_dependency.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "BootRecordSeedDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), BootRecordSeedEntryPoint, NULL, NULL, 0,
};

// Firmware file and dispatch dependency.
DXE_FILE_GUID({0xd41d6a90, 0x003d, 0x4b75, {0x8c, 0x00, 0x35, 0x17, 0x64, 0x16, 0xdf, 0x38}});
DXE_DEPENDENCY(
    DepexProtocol(PCD_PROTOCOL_GUID)                             // the entry point reads PcdOemBootFlag
    && DepexProtocol(EFI_VARIABLE_ARCH_PROTOCOL_GUID)            // and writes OemBootData with SetVariable,
    && DepexProtocol(EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID));    // which needs the variable store writable
