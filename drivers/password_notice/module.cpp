// PasswordNoticeDxe: start-up order of the image. No unload function and no clean-up steps.
#include "password_notice.h"

#include <uefi/protocols/pcd.h>
#include <uefi_kit/dxe_dependency.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "PasswordNoticeDxe";

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), PasswordNoticeEntryPoint, NULL, NULL, 0,
};

// Firmware file and dispatch dependency. SystemUsedPw, the IPMI transport and the clock are
// used only at ReadyToBoot, when the boot manager has long had them.
DXE_FILE_GUID({0x0a3146bb, 0x5365, 0x41c9, {0xa5, 0xf8, 0xe3, 0xe6, 0xe6, 0xa5, 0x86, 0xf1}});
DXE_DEPENDENCY(DepexProtocol(PCD_PROTOCOL_GUID));  // the entry point reads PcdFirstLoginWarningEnable
