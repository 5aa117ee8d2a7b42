// The standard names of status codes, as %r prints them.
#pragma once

#include <uefi/base.h>

namespace uefi_kit {

// Name of Status ("Success", "Not Found", ...), or NULL for a code without one.
const CHAR8 *StatusName(RETURN_STATUS Status);

}  // namespace uefi_kit
