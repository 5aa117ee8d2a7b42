// Digits of a number, shared by the formatter and the *ValueToStringS functions.
#pragma once

#include <uefi/base.h>

namespace uefi_kit {

// Longest digit text of a 64-bit value: 20 decimal digits and 6 group commas.
constexpr UINTN kMaxDigitText = 26;

// Writes Value in Radix (10 or 16, hex digits upper-case), most significant digit first and
// without a NUL, with a comma between groups of three digits when Comma is set. Returns the
// count of characters written, at least 1 ("0" for zero).
UINTN DigitText(CHAR8 *Text, UINT64 Value, UINT32 Radix, bool Comma);

}  // namespace uefi_kit
