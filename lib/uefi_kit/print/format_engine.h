// The one formatter behind every *SPrint function, for each pair of format and output
// character types (CHAR8 or CHAR16). The format language is described in print_lib.h.
#pragma once

#include <uefi/base.h>

namespace uefi_kit {

// Formats into Buffer, which has room for Capacity characters including the NUL, and returns
// the count written before the NUL. A NULL Buffer or a Capacity of 0 writes nothing; a NULL
// Format writes an empty string.
template <typename FormatChar, typename OutChar>
UINTN FormatToBuffer(OutChar *Buffer, UINTN Capacity, const FormatChar *Format, va_list Marker);

extern template UINTN FormatToBuffer(CHAR8 *, UINTN, const CHAR8 *, va_list);
extern template UINTN FormatToBuffer(CHAR16 *, UINTN, const CHAR16 *, va_list);
extern template UINTN FormatToBuffer(CHAR16 *, UINTN, const CHAR8 *, va_list);

}  // namespace uefi_kit
