// QemuShowWindow: prints what the drivers left in the platform window, the registers the real
// board has in hardware: "window <name> = <hex>". On X64 and for non-PL011 board types this is
// the only way to see the drivers' hardware writes from the serial capture.
#include "text_console.h"

#include <platform/board_port.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/print_lib.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuShowWindow";

typedef struct {
  const CHAR8 *Name;
  UINT64 Address;
  UINT8 Width;  // bytes
} WINDOW_FIELD;

static const WINDOW_FIELD mFields[] = {
    {"GpioControlWord", GPIO_CONTROL_WORD, 4},
    {"GpioDirectionWord", GPIO_DIRECTION_WORD, 4},
    {"CpldLteProductLow", CPLD_BASE + 0x13, 1},
    {"CpldLteProductHigh", CPLD_BASE + 0x14, 1},
    {"CpldLteVendorLow", CPLD_BASE + 0x15, 1},
    {"CpldLteVendorHigh", CPLD_BASE + 0x16, 1},
    {"FourChannelFlag", PLATFORM_FOUR_CHANNEL_FLAG, 4},
    {"SocketCount", PLATFORM_SOCKET_COUNT, 4},
};

static EFI_STATUS EFIAPI ShowWindow(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  for (UINTN Index = 0; Index < ARRAY_SIZE(mFields); Index++) {
    UINT32 Value = mFields[Index].Width == 1 ? MmioRead8(mFields[Index].Address) : MmioRead32(mFields[Index].Address);
    CHAR8 Line[80];
    AsciiSPrint(Line, sizeof(Line), "window %a = 0x%x", mFields[Index].Name, Value);
    ConsoleLine(Line);
  }
  return EFI_SUCCESS;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), ShowWindow, NULL, NULL, 0,
};
