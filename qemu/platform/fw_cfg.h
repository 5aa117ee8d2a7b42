// QEMU's firmware configuration device (fw_cfg): named files that QEMU's command line
// (-fw_cfg name=...,file=...) hands to the guest. X64 reaches it through I/O ports 0x510
// (selector) and 0x511 (data), AArch64 "virt" through MMIO at 0x09020000.
#pragma once

#include <uefi/uefi.h>

// Copies the file NAME into BUFFER, which must be exactly its size. EFI_NOT_FOUND: no fw_cfg
// device or no such file; EFI_BAD_BUFFER_SIZE: the file has another size, BUFFER is untouched.
EFI_STATUS FwCfgReadFile(const CHAR8 *Name, volatile UINT8 *Buffer, UINT32 Size);
