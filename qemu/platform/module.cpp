// QemuPlatformDxe: start-up order of the image. Never unloaded.
#include "qemu_platform.h"

#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuPlatformDxe";

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), QemuPlatformEntryPoint, NULL, NULL, 0,
};
