// The bounded copy and append shared by the Str*S, AsciiStr*S and conversion functions. The
// rules are those documented in base_lib.h; every check is made before the first write, so a
// refused call leaves the destination as it was.
#pragma once

#include "string_scan.h"

namespace uefi_kit {

// Narrowing keeps the low byte; widening takes CHAR8 as unsigned.
inline CHAR8 ConvertChar(CHAR8 Char, CHAR8 *) { return Char; }
inline CHAR16 ConvertChar(CHAR16 Char, CHAR16 *) { return Char; }
inline CHAR16 ConvertChar(CHAR8 Char, CHAR16 *) { return (CHAR16)(UINT8)Char; }
inline CHAR8 ConvertChar(CHAR16 Char, CHAR8 *) { return (CHAR8)(UINT8)Char; }

// Copies at most Length characters of Source, and a NUL, to Destination. MaxChars is the largest
// DestMax accepted for the destination's character type.
template <typename From, typename To>
RETURN_STATUS CopyBounded(To *Destination, UINTN DestMax, const From *Source, UINTN Length,
                          UINTN MaxChars) {
  if (Destination == NULL || Source == NULL || DestMax == 0 || DestMax > MaxChars) {
    return RETURN_INVALID_PARAMETER;
  }
  UINTN SourceLength = LengthUpTo(Source, Length < DestMax ? Length : DestMax);
  if (SourceLength >= DestMax) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (RangesOverlap(Destination, DestMax * sizeof(To), Source,
                    (SourceLength + 1) * sizeof(From))) {
    return RETURN_ACCESS_DENIED;
  }
  for (UINTN Index = 0; Index < SourceLength; Index++) {
    Destination[Index] = ConvertChar(Source[Index], Destination);
  }
  Destination[SourceLength] = 0;
  return RETURN_SUCCESS;
}

// Appends all of Source to the string in Destination, or nothing.
template <typename Char>
RETURN_STATUS AppendBounded(Char *Destination, UINTN DestMax, const Char *Source,
                            UINTN MaxChars) {
  if (Destination == NULL || Source == NULL || DestMax == 0 || DestMax > MaxChars) {
    return RETURN_INVALID_PARAMETER;
  }
  UINTN DestLength = LengthUpTo(Destination, DestMax);
  if (DestLength == DestMax) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  UINTN Room = DestMax - DestLength;
  UINTN SourceLength = LengthUpTo(Source, Room);
  if (SourceLength >= Room) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (RangesOverlap(Destination, DestMax * sizeof(Char), Source,
                    (SourceLength + 1) * sizeof(Char))) {
    return RETURN_ACCESS_DENIED;
  }
  Char *End = Destination + DestLength;
  for (UINTN Index = 0; Index < SourceLength; Index++) {
    End[Index] = Source[Index];
  }
  End[SourceLength] = 0;
  return RETURN_SUCCESS;
}

}  // namespace uefi_kit
