// QemuPlatformDxe: start-up order of the image. Never unloaded.
#include "qemu_platform.h"

#include <uefi/protocols/pcd.h>
#include <uefi/protocols/variable_architectural.h>
#include <uefi_kit/dxe_dependency.h>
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

// Firmware file and dispatch dependency: no board-port term, since this driver is what the
// QEMU ports' drivers wait for.
DXE_FILE_GUID({0x2f2c3ee9, 0xc850, 0x4c18, {0x85, 0x74, 0x0f, 0x04, 0x2e, 0x08, 0x5d, 0x91}});
DXE_DEPENDENCY_SECTION(
    DepexProtocol(PCD_PROTOCOL_GUID)                             // the entry point wraps the firmware's PCD service
    && DepexProtocol(EFI_VARIABLE_ARCH_PROTOCOL_GUID)            // and sets SystemUsedPw with SetVariable,
    && DepexProtocol(EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID));    // which needs the variable store writable
