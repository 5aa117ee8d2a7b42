// PrintLib: formatted output into ASCII (CHAR8) and UCS-2 (CHAR16) buffers, and the conversion
// of one number to text.
//
// Format language. Text outside a directive is copied as it is, line ends included: the
// console transmits exactly the bytes a message holds. A directive is
//   % [flags] [width] [.precision] type
// flags: '-' left-justify in the width; '0' pad numbers with zeros to the width; '+' and ' '
//   sign or blank before non-negative %d; ',' group decimal digits by three (zero padding and
//   precision are then ignored); 'l', 'L' (also "ll") the argument of %d %i %u %x %X is 64-bit.
// width, precision: decimal digits, or '*' to take them from the next argument as a UINTN. For
//   numbers the precision is the minimum count of digits (".0" prints nothing for 0); for text
//   it is the maximum count of characters.
// types:
//   %d %i  signed decimal;  %u unsigned decimal;  without 'l' these take a 32-bit argument
//   %x     hexadecimal;  %X hexadecimal zero-padded to the width (as if the '0' flag were
//          given). Hex digits are upper-case (A-F) for both.
//   %p     a pointer, as %X with a 64-bit argument: minimal digits unless a width is given
//   %a     CHAR8 string;  %s %S CHAR16 string; NULL prints "<null string>"
//   %c     one CHAR16 character (passed as an int)
//   %g     EFI_GUID *, as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX in upper-case hex
//          (NULL prints "<null guid>")
//   %r     RETURN_STATUS as its standard name ("Success", "Not Found", "Warning Stale Data",
//          ...); a status without a name prints its whole value in upper-case hex, at least 8
//          digits (so an error code keeps its high bit: "8000000000000063")
//   %%     '%'; any other type character prints itself and takes no argument
// Output stops when the buffer is full: the text is cut, and the result is NUL-terminated
// whenever the buffer holds at least one character.
#pragma once

#include <uefi/base.h>

// Flags of the *ValueToStringS functions.
#define LEFT_JUSTIFY 0x01
#define COMMA_TYPE 0x08
#define PREFIX_ZERO 0x20
#define RADIX_HEX 0x80

// The *ValueToStringS functions accept widths below this.
#define MAXIMUM_VALUE_CHARACTERS 38

// Format into a buffer of BufferSize BYTES and return the count of characters written, the NUL
// not counted. A NULL buffer or a size too small for one character writes nothing and returns
// 0. The Unicode forms write CHAR16 text; UnicodeSPrint takes a CHAR16 format,
// UnicodeSPrintAsciiFormat a CHAR8 one. The Ascii forms write CHAR8 text from a CHAR8 format.
UINTN EFIAPI UnicodeVSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize,
                            CONST CHAR16 *FormatString, va_list Marker);
UINTN EFIAPI UnicodeSPrint(CHAR16 *StartOfBuffer, UINTN BufferSize,
                           CONST CHAR16 *FormatString, ...);
UINTN EFIAPI UnicodeVSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize,
                                       CONST CHAR8 *FormatString, va_list Marker);
UINTN EFIAPI UnicodeSPrintAsciiFormat(CHAR16 *StartOfBuffer, UINTN BufferSize,
                                      CONST CHAR8 *FormatString, ...);
UINTN EFIAPI AsciiVSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                          va_list Marker);
UINTN EFIAPI AsciiSPrint(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                         ...);

// Largest buffer AsciiSPrintS accepts, in bytes.
#define ASCII_SPRINT_S_MAX_BUFFER ((UINTN)0x7FFFFFFF)

// AsciiSPrint with a checked buffer size: 0 writes nothing and returns 0; above
// ASCII_SPRINT_S_MAX_BUFFER it writes an empty string and returns 0; otherwise it is
// AsciiSPrint.
UINTN EFIAPI AsciiSPrintS(CHAR8 *StartOfBuffer, UINTN BufferSize, CONST CHAR8 *FormatString,
                          ...);

// Writes Value as text into Buffer of BufferSize BYTES. Decimal unless RADIX_HEX (hex takes
// Value as unsigned 64-bit); a negative decimal starts with '-'; COMMA_TYPE groups decimal
// digits by three. Width is the most characters written (0: as many as needed, up to
// MAXIMUM_VALUE_CHARACTERS - 1), the NUL not counted; a longer text keeps its first Width
// characters. No spaces are ever added: the text is not right-justified. PREFIX_ZERO pads with
// '0' after the sign up to Width characters; it is ignored with LEFT_JUSTIFY, COMMA_TYPE or a
// Width of 0, so LEFT_JUSTIFY only switches zero padding off.
// Returns RETURN_INVALID_PARAMETER for a NULL Buffer, a BufferSize above the string limit of
// base_lib.h, unknown Flags, COMMA_TYPE with RADIX_HEX, or Width >= MAXIMUM_VALUE_CHARACTERS;
// RETURN_BUFFER_TOO_SMALL when the text and its NUL do not fit. Buffer is unchanged on error.
RETURN_STATUS EFIAPI UnicodeValueToStringS(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags,
                                           INT64 Value, UINTN Width);
RETURN_STATUS EFIAPI AsciiValueToStringS(CHAR8 *Buffer, UINTN BufferSize, UINTN Flags,
                                         INT64 Value, UINTN Width);
