// EFI_GUID helpers for the emulator.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <uefi/base.h>

#include "../board/board_config.h"

namespace boardsim {

// Lower-case registry form, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string GuidText(const EFI_GUID &guid);
// Inline, as two word compares: the handle database compares GUIDs on every protocol lookup.
// Written out rather than left to memcmp, which a sanitizer build calls through its checking
// (and the fuzzer's comparison-recording) wrapper on every lookup.
inline bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  uint64_t first[2], second[2];
  std::memcpy(first, &a, sizeof(first));
  std::memcpy(second, &b, sizeof(second));
  return ((first[0] ^ second[0]) | (first[1] ^ second[1])) == 0;
}
EFI_GUID ToEfiGuid(const Guid &guid);

}  // namespace boardsim
