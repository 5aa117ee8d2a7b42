// The one formatter behind every *SPrint function, for format and output text of either
// character width (CHAR8 or CHAR16). The format language is described in print_lib.h.
#pragma once

#include <uefi/base.h>

namespace uefi_kit {

// Formats into Buffer, which has room for Capacity characters including the NUL, and returns
// the count written before the NUL. A NULL Buffer or a Capacity of 0 writes nothing; a NULL
// Format writes an empty string. The widths say whether Buffer and Format hold CHAR16.
UINTN FormatToBuffer(VOID *Buffer, BOOLEAN WideBuffer, UINTN Capacity, const VOID *Format, BOOLEAN WideFormat,
                     va_list Marker);

}  // namespace uefi_kit
