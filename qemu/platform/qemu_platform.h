// QemuPlatformDxe: what the real board's earlier firmware and platform drivers provide, for
// runs of our drivers inside OVMF or AAVMF. Loaded before our drivers.
#pragma once

#include <uefi/uefi.h>

EFI_STATUS EFIAPI QemuPlatformEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
