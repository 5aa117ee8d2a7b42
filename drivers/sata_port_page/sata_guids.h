// GUIDs of the SATA information page.
#pragma once

#include <platform/setup_formset.h>
#include <uefi/uefi.h>

// The page's package list and formset.
#define SATA_SETUP_FORMSET_GUID \
  { 0x18f0099a, 0x4c52, 0x4dd2, { 0x97, 0xc4, 0xf9, 0xe8, 0x35, 0xe6, 0x5d, 0x04 } }
// Vendor GUID of the password-state variable "PasswordFlag" the page's gray-out reads.
#define PASSWORD_FLAG_GUID \
  { 0xd423dce8, 0x9a4f, 0x4867, { 0x84, 0x83, 0x82, 0x04, 0xc8, 0x1a, 0xee, 0x8f } }

// Only the page's constant form bytes use these two, so they are constants.
inline constexpr EFI_GUID gPasswordFlagGuid = PASSWORD_FLAG_GUID;
inline constexpr EFI_GUID gSetupFormsetClassGuid = SETUP_FORMSET_CLASS_GUID;

extern EFI_GUID gSataSetupFormsetGuid;
extern EFI_GUID gEfiDiskInfoProtocolGuid;
extern EFI_GUID gEfiDiskInfoAhciInterfaceGuid;
