// BaseLib string functions: lengths, comparisons and the bounded ("safe") copy, append and
// conversion functions. CHAR16 strings are UCS-2, CHAR8 strings ASCII; all are NUL-terminated.
#pragma once

#include <uefi/base.h>

// Longest strings the bounded functions accept, in characters, and so the largest DestMax they
// accept (the usual firmware defaults of PcdMaximumAsciiStringLength and
// PcdMaximumUnicodeStringLength).
#define ASCII_RSIZE_MAX 1000000
#define RSIZE_MAX 1000000

// Length in characters, without the NUL. A NULL string has length 0.
UINTN EFIAPI StrLen(CONST CHAR16 *String);
UINTN EFIAPI AsciiStrLen(CONST CHAR8 *String);

// Size in bytes, with the NUL. A NULL string has size 0.
UINTN EFIAPI StrSize(CONST CHAR16 *String);
UINTN EFIAPI AsciiStrSize(CONST CHAR8 *String);

// Length in characters, looking at no more than MaxSize characters: MaxSize when no NUL is
// found among them, 0 for a NULL string or a MaxSize of 0.
UINTN EFIAPI StrnLenS(CONST CHAR16 *String, UINTN MaxSize);
UINTN EFIAPI AsciiStrnLenS(CONST CHAR8 *String, UINTN MaxSize);

// Compare character by character; the result is the difference of the first pair that differs
// (First minus Second), 0 when the strings are equal. The n forms compare at most Length
// characters, so a Length of 0 compares equal.
INTN EFIAPI StrCmp(CONST CHAR16 *FirstString, CONST CHAR16 *SecondString);
INTN EFIAPI StrnCmp(CONST CHAR16 *FirstString, CONST CHAR16 *SecondString, UINTN Length);
INTN EFIAPI AsciiStrCmp(CONST CHAR8 *FirstString, CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStrnCmp(CONST CHAR8 *FirstString, CONST CHAR8 *SecondString, UINTN Length);

// Bounded copy and append. DestMax is the capacity of Destination in characters, its NUL
// included. Checked in this order, and on any failure Destination is left as it was:
//   RETURN_INVALID_PARAMETER  Destination or Source NULL, DestMax 0 or above the *RSIZE_MAX
//                             limit (for the n forms also Length above it);
//   RETURN_BAD_BUFFER_SIZE    (append only) Destination has no NUL within DestMax;
//   RETURN_BUFFER_TOO_SMALL   the result and its NUL do not fit in DestMax;
//   RETURN_ACCESS_DENIED      the source characters read overlap the destination buffer.
// The n forms copy at most Length characters of Source and always terminate the result.
RETURN_STATUS EFIAPI StrCpyS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source);
RETURN_STATUS EFIAPI StrnCpyS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source,
                              UINTN Length);
RETURN_STATUS EFIAPI StrCatS(CHAR16 *Destination, UINTN DestMax, CONST CHAR16 *Source);
RETURN_STATUS EFIAPI AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source);
RETURN_STATUS EFIAPI AsciiStrnCpyS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source,
                                   UINTN Length);
RETURN_STATUS EFIAPI AsciiStrCatS(CHAR8 *Destination, UINTN DestMax, CONST CHAR8 *Source);

// Bounded conversions, with the rules of the copy functions (DestMax counts characters of
// Destination). Widening is exact; narrowing keeps the low byte of each character, so it is
// meant for text that is ASCII already.
RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(CONST CHAR8 *Source, CHAR16 *Destination,
                                           UINTN DestMax);
RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(CONST CHAR16 *Source, CHAR8 *Destination,
                                           UINTN DestMax);
