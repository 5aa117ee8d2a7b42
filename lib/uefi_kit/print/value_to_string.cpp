/*
 * Turns an integer into decimal or hexadecimal text in a caller's buffer, for both character
 * widths. Each exported function passes its own string limit to one template, which checks the
 * arguments, gets the digits from DigitText and works out the final length. Only then does it
 * write, so a refused call leaves the buffer untouched.
 */
#include <uefi_kit/base_lib.h>
#include <uefi_kit/print_lib.h>

#include "digit_text.h"

namespace {

// One body for both character widths; MaxChars is the string limit of the buffer's type.
template <typename Char>
RETURN_STATUS ValueToString(Char *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value,
                            UINTN Width, UINTN MaxChars) {
  if (Buffer == NULL || BufferSize > MaxChars * sizeof(Char) ||
      (Flags & ~(UINTN)(LEFT_JUSTIFY | COMMA_TYPE | PREFIX_ZERO | RADIX_HEX)) != 0 ||
      ((Flags & COMMA_TYPE) != 0 && (Flags & RADIX_HEX) != 0) ||
      Width >= MAXIMUM_VALUE_CHARACTERS) {
    return RETURN_INVALID_PARAMETER;
  }
  // Decided before Width 0 is replaced below; otherwise a call without a width would be padded
  // with zeros to the maximum.
  bool ZeroPad = (Flags & PREFIX_ZERO) != 0 && (Flags & (LEFT_JUSTIFY | COMMA_TYPE)) == 0 &&
                 Width != 0;
  if (Width == 0) {
    Width = MAXIMUM_VALUE_CHARACTERS - 1;
  }

  bool Hex = (Flags & RADIX_HEX) != 0;
  bool Negative = !Hex && Value < 0;
  // Negating as unsigned also covers the most negative INT64, whose magnitude has no signed form.
  UINT64 Magnitude = Negative ? 0 - (UINT64)Value : (UINT64)Value;
  CHAR8 Digits[uefi_kit::kMaxDigitText];
  UINTN DigitCount =
      uefi_kit::DigitText(Digits, Magnitude, Hex ? 16 : 10, (Flags & COMMA_TYPE) != 0);

  // The text is [-][zeros]digits, cut to its first Width characters.
  UINTN SignLength = Negative ? 1 : 0;
  // Comparing first keeps the unsigned subtraction from wrapping. Example: -42 with Width 6 gives
  // 6 - 1 - 2 = 3 zeros, so "-00042".
  UINTN Zeros = ZeroPad && Width > SignLength + DigitCount ? Width - SignLength - DigitCount : 0;
  UINTN Length = SignLength + Zeros + DigitCount;
  if (Length > Width) {
    Length = Width;
  }
  if (BufferSize / sizeof(Char) < Length + 1) {
    return RETURN_BUFFER_TOO_SMALL;
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    if (Index < SignLength) {
      Buffer[Index] = '-';
    } else if (Index < SignLength + Zeros) {
      Buffer[Index] = '0';
    } else {
      Buffer[Index] = (Char)Digits[Index - SignLength - Zeros];
    }
  }
  Buffer[Length] = 0;
  return RETURN_SUCCESS;
}

}  // namespace

RETURN_STATUS EFIAPI UnicodeValueToStringS(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags,
                                           INT64 Value, UINTN Width) {
  return ValueToString(Buffer, BufferSize, Flags, Value, Width, RSIZE_MAX);
}

RETURN_STATUS EFIAPI AsciiValueToStringS(CHAR8 *Buffer, UINTN BufferSize, UINTN Flags,
                                         INT64 Value, UINTN Width) {
  return ValueToString(Buffer, BufferSize, Flags, Value, Width, ASCII_RSIZE_MAX);
}
