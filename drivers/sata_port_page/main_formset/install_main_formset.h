// The main-formset library: at start-up it finds the platform setup's main-formset protocol and,
// when it is there, installs the setup-formset trigger once; at clean-up it empties the two lists
// that protocol holds.
#pragma once

#include <uefi/uefi.h>

// GUIDs the library names; the image defines them.
extern EFI_GUID gMainFormsetProtocolGuid;
extern EFI_GUID gSetupFormsetTriggerProtocolGuid;
extern EFI_GUID gEfiDevicePathProtocolGuid;
extern EFI_GUID gEfiHiiConfigAccessProtocolGuid;

EFI_STATUS EFIAPI InstallMainFormsetConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI InstallMainFormsetDestructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
