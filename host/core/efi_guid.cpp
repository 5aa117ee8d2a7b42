/*
 * Formats GUIDs as text and converts the board configuration's Guid to EFI_GUID.
 */
#include "efi_guid.h"

#include <cstdio>
#include <cstring>

namespace boardsim {

std::string GuidText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Copies the bytes unchanged, so they must already lie in EFI_GUID's memory layout.
EFI_GUID ToEfiGuid(const Guid &guid) {
  static_assert(sizeof(EFI_GUID) == sizeof(guid.bytes));
  EFI_GUID result;
  std::memcpy(&result, guid.bytes.data(), sizeof(result));
  return result;
}

}  // namespace boardsim
