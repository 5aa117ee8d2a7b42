// The pieces an image's glue and platform libraries give the kit, supplied by this test program.
#include <stdint.h>

#include <uefi_kit/debug_lib.h>
#include <uefi_kit/serial_port_lib.h>

#include "console_capture.h"

const CHAR8 *const gEfiCallerBaseName = "UefiKitTests";

// The kit is compiled with a global stack-guard value, which an image's stack-guard module
// normally defines.
extern "C" {
UINTN __stack_chk_guard = (UINTN)0x5A17C0DE2BADF00DULL;
}

std::vector<std::string> &ConsoleWrites() {
  static std::vector<std::string> Writes;
  return Writes;
}

UINTN EFIAPI SerialPortWrite(UINT8 *Buffer, UINTN NumberOfBytes) {
  ConsoleWrites().emplace_back(reinterpret_cast<const char *>(Buffer), NumberOfBytes);
  return NumberOfBytes;
}
