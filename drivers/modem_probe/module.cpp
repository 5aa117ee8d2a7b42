// ModemProbeDxe: start-up order of the image.
#include "modem_probe.h"

#include <uefi/protocols/usb_io.h>
#include <uefi_kit/dxe_dependency.h>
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

// Firmware file and dispatch dependency.
DXE_FILE_GUID({0x07c4d741, 0xbaed, 0x4343, {0xb1, 0x84, 0x6d, 0xa5, 0x92, 0x20, 0xcb, 0xc3}});
// The probe sees only the USB devices enumerated before it runs: it waits for the first USB I/O
// protocol, which appears when the boot manager connects the USB devices and dispatches again.
DXE_DEPENDENCY(DepexProtocol(EFI_USB_IO_PROTOCOL_GUID));  // the entry point lists the USB devices
