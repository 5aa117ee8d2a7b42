// The "SystemUsedPw" variable the platform's password management keeps on the real board.
#pragma once

#include <uefi/uefi.h>

// Sets it (volatile, boot-service access) with byte 1 = PasswordSet from the scenario; a
// PasswordSet of 0xFF leaves the variable absent.
EFI_STATUS SetPasswordState(VOID);
