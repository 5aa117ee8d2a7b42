#include "status_names.h"

#include <cstdio>

// The firmware kit's own table, the one %r prints from, so the two never drift apart.
#include <uefi_kit/print/status_text.h>

namespace boardsim {

// The firmware's print formatting shows a status with %r as these words; a code without a
// name as its whole value in hex, at least 8 digits.
std::string StatusText(EFI_STATUS status) {
  if (const CHAR8 *name = uefi_kit::StatusName(status)) return name;
  char text[24];
  std::snprintf(text, sizeof(text), "%08llX", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace boardsim
