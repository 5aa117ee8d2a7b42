/*
 * Declares the entry point that the image's module descriptor refers to.
 */
#pragma once

#include <uefi/uefi.h>

EFI_STATUS EFIAPI PinDirectionEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
