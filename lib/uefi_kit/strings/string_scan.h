// Character-width-independent pieces of the string functions, shared by the CHAR8 and CHAR16
// forms so that both follow exactly the same rules.
#pragma once

#include <uefi/base.h>

namespace uefi_kit {

// Code of a character, with CHAR8 taken as unsigned so that bytes above 0x7F compare high.
inline UINT32 CharCode(CHAR8 Char) { return (UINT8)Char; }
inline UINT32 CharCode(CHAR16 Char) { return Char; }

template <typename Char>
inline UINTN LengthUpTo(const Char *String, UINTN MaxSize) {
  if (String == NULL) {
    return 0;
  }
  UINTN Length = 0;
  while (Length < MaxSize && String[Length] != 0) {
    Length++;
  }
  return Length;
}

template <typename Char>
inline UINTN Length(const Char *String) {
  return LengthUpTo(String, MAX_UINTN);
}

// Difference of the first differing pair, compared as unsigned characters.
template <typename Char>
inline INTN CompareUpTo(const Char *First, const Char *Second, UINTN Length) {
  if (Length == 0) {
    return 0;
  }
  UINTN Index = 0;
  while (Index + 1 < Length && First[Index] != 0 && First[Index] == Second[Index]) {
    Index++;
  }
  return (INTN)CharCode(First[Index]) - (INTN)CharCode(Second[Index]);
}

// Whether the byte ranges [First, First + FirstSize) and [Second, Second + SecondSize) share a
// byte. Compared as addresses, since the two may point into unrelated objects.
inline bool RangesOverlap(const void *First, UINTN FirstSize, const void *Second,
                          UINTN SecondSize) {
  UINTN A = (UINTN)First;
  UINTN B = (UINTN)Second;
  return (A >= B && A - B < SecondSize) || (B >= A && B - A < FirstSize);
}

}  // namespace uefi_kit
