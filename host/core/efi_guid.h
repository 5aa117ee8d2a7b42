// EFI_GUID helpers for the emulator.
#pragma once

#include <cstring>
#include <string>

#include <uefi/base.h>

#include "../board/board_config.h"

namespace boardsim {

// Lower-case registry form, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string GuidText(const EFI_GUID &guid);
// Inline: the handle database compares GUIDs on every protocol lookup, and a compare of a known
// 16 bytes compiles to two word compares.
inline bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }
EFI_GUID ToEfiGuid(const Guid &guid);

}  // namespace boardsim
