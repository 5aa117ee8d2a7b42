// What an image's glue gives the firmware kit, for a fuzz target that links the kit directly.
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/serial_port_lib.h>

const CHAR8 *const gEfiCallerBaseName = "FuzzTarget";

extern "C" {
UINTN __stack_chk_guard = (UINTN)0x5A17C0DE2BADF00DULL;
}

// Debug output is formatted in full, then dropped.
UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) { return NumberOfBytes; }
