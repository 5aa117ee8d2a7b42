// EFI_GUID helpers for the emulator.
#pragma once

#include <string>

#include <uefi/base.h>

#include "../board/board_config.h"

namespace boardsim {

// Lower-case registry form, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string GuidText(const EFI_GUID &guid);
bool SameGuid(const EFI_GUID &a, const EFI_GUID &b);
EFI_GUID ToEfiGuid(const Guid &guid);

}  // namespace boardsim
