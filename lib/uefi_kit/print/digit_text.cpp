/*
 * Collects digits from the least significant end by repeated division, then copies them out in
 * reverse.
 */
#include "digit_text.h"

namespace uefi_kit {

UINTN DigitText(CHAR8 *Text, UINT64 Value, UINT32 Radix, bool Comma) {
  static const CHAR8 kDigits[] = "0123456789ABCDEF";
  CHAR8 Reversed[20];
  UINTN Count = 0;
  do {
    Reversed[Count++] = kDigits[Value % Radix];
    Value /= Radix;
  } while (Value != 0);

  UINTN Length = 0;
  for (UINTN Left = Count; Left > 0; Left--) {
    Text[Length++] = Reversed[Left - 1];
    // Left - 1 digits remain, so 1234567 gets commas with 6 and 3 to go: 1,234,567.
    if (Comma && Left > 1 && (Left - 1) % 3 == 0) {
      Text[Length++] = ',';
    }
  }
  return Length;
}

}  // namespace uefi_kit
