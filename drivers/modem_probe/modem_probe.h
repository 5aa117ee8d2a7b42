/*
 * Declares the entry point that the image's module descriptor names.
 */
#pragma once

#include <uefi/uefi.h>

EFI_STATUS EFIAPI ModemProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
