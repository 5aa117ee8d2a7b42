// PasswordNoticeDxe: start-up order of the image. No unload function and no clean-up steps.
#include "password_notice.h"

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
