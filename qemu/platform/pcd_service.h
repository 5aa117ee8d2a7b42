// The PCD service our drivers find under QEMU. OVMF and AAVMF have a PCD database of their own
// that does not hold our settings, and LocateProtocol gives whichever PCD_PROTOCOL it finds
// first. So the firmware's interface is replaced by ours: the QEMU port's tokens (numbers far
// above the firmware's own) are answered from the scenario, every other call is passed on to
// the firmware's service unchanged.
#pragma once

#include <uefi/uefi.h>

// Wraps the firmware's PCD service, or installs ours on HANDLE when the firmware has none.
EFI_STATUS InstallPcdService(EFI_HANDLE *Handle);
