#include "format_engine.h"

#include "digit_text.h"
#include "status_text.h"

namespace uefi_kit {
namespace {

// Text of either character width, read one code unit at a time. The formatter is written once
// for both widths and told at run time which one it reads and writes: one copy of the code in
// every image instead of one per width.
struct Chars {
  const VOID *Base;
  bool Wide;
  UINT32 At(UINTN Index) const {
    return Wide ? ((const CHAR16 *)Base)[Index] : (UINT8)((const CHAR8 *)Base)[Index];
  }
};

inline Chars Narrow(const CHAR8 *Text) { return {Text, false}; }
inline Chars Wide(const CHAR16 *Text) { return {Text, true}; }

// Writes characters while there is room, keeping the last place for the NUL. Narrow output keeps
// the low byte of a wide character.
class Output {
 public:
  Output(VOID *Buffer, bool Wide, UINTN Capacity) : Buffer(Buffer), Wide(Wide), Next(0), Last(Capacity - 1) {}

  bool Full() const { return Next == Last; }

  void Put(UINT32 Char) {
    if (Next < Last) {
      Store(Next++, Char);
    }
  }

  void Fill(UINT32 Char, UINTN Count) {
    for (; Count > 0 && Next < Last; Count--) {
      Store(Next++, Char);
    }
  }

  // Reads each character just before writing it, so a source that is the output buffer itself
  // (printing a buffer's own text at its start) is copied correctly.
  void Text(Chars Source, UINTN Count) {
    for (UINTN Index = 0; Index < Count && Next < Last; Index++) {
      Store(Next++, Source.At(Index));
    }
  }

  UINTN Finish() {
    Store(Next, 0);
    return Next;
  }

 private:
  void Store(UINTN Index, UINT32 Char) {
    if (Wide) {
      ((CHAR16 *)Buffer)[Index] = (CHAR16)Char;
    } else {
      ((CHAR8 *)Buffer)[Index] = (CHAR8)Char;
    }
  }

  VOID *Buffer;
  bool Wide;
  UINTN Next;
  UINTN Last;
};

struct Directive {
  bool LeftJustify;
  bool PrefixZero;
  bool PrefixSign;
  bool PrefixBlank;
  bool Comma;
  bool Long;
  bool HasWidth;
  bool HasPrecision;
  UINTN Width;
  UINTN Precision;
};

// Reads the flags, width and precision after a '%' and returns the type character, or 0 when
// the format ends inside the directive (which then prints nothing).
UINT32 ParseDirective(Chars Format, UINTN &Next, Directive &Field, va_list *Args) {
  for (;;) {
    UINT32 Char = Format.At(Next);
    if (Char == 0) {
      return 0;
    }
    Next++;
    switch (Char) {
      case '.':
        Field.HasPrecision = true;
        Field.Precision = 0;
        break;
      case '-':
        Field.LeftJustify = true;
        break;
      case '+':
        Field.PrefixSign = true;
        break;
      case ' ':
        Field.PrefixBlank = true;
        break;
      case ',':
        Field.Comma = true;
        break;
      case 'l':
      case 'L':
        Field.Long = true;
        break;
      case '*':
        if (Field.HasPrecision) {
          Field.Precision = va_arg(*Args, UINTN);
        } else {
          Field.HasWidth = true;
          Field.Width = va_arg(*Args, UINTN);
        }
        break;
      case '0':
        if (!Field.HasPrecision) {
          Field.PrefixZero = true;
        }
        [[fallthrough]];
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        UINTN Value = Char - '0';
        while (Format.At(Next) >= '0' && Format.At(Next) <= '9') {
          Value = Value * 10 + (Format.At(Next++) - '0');
        }
        if (Field.HasPrecision) {
          Field.Precision = Value;
        } else {
          Field.HasWidth = true;
          Field.Width = Value;
        }
        break;
      }
      default:
        return Char;
    }
  }
}

UINTN PaddingFor(const Directive &Field, UINTN Length) {
  return Field.HasWidth && Field.Width > Length ? Field.Width - Length : 0;
}

// A string argument: at most Precision characters (when given), padded with spaces to Width.
void EmitText(Output &Out, const Directive &Field, Chars Text) {
  UINTN Length = 0;
  while ((!Field.HasPrecision || Length < Field.Precision) && Text.At(Length) != 0) {
    Length++;
  }
  UINTN Padding = PaddingFor(Field, Length);
  if (!Field.LeftJustify) {
    Out.Fill(' ', Padding);
  }
  Out.Text(Text, Length);
  if (Field.LeftJustify) {
    Out.Fill(' ', Padding);
  }
}

// A number: [spaces] [sign] [zeros] digits [spaces]. Sign is 0 for none.
void EmitNumber(Output &Out, const Directive &Field, UINT64 Magnitude, CHAR8 Sign,
                UINT32 Radix) {
  bool Comma = Field.Comma && Radix == 10;
  UINTN MinDigits = (Field.HasPrecision && !Comma) ? Field.Precision : 1;
  UINTN SignLength = Sign != 0 ? 1 : 0;
  if (Field.PrefixZero && !Comma && !Field.LeftJustify && Field.HasWidth && !Field.HasPrecision &&
      Field.Width > SignLength) {
    MinDigits = Field.Width - SignLength;
  }

  CHAR8 Digits[kMaxDigitText];
  // A precision of 0 prints no digits for the value 0.
  UINTN DigitCount =
      (MinDigits == 0 && Magnitude == 0) ? 0 : DigitText(Digits, Magnitude, Radix, Comma);
  UINTN Zeros = MinDigits > DigitCount ? MinDigits - DigitCount : 0;
  UINTN Padding = PaddingFor(Field, SignLength + Zeros + DigitCount);

  if (!Field.LeftJustify) {
    Out.Fill(' ', Padding);
  }
  if (Sign != 0) {
    Out.Put((UINT8)Sign);
  }
  Out.Fill('0', Zeros);
  Out.Text(Narrow(Digits), DigitCount);
  if (Field.LeftJustify) {
    Out.Fill(' ', Padding);
  }
}

// Writes Value as Digits upper-case hex digits, most significant first.
CHAR8 *PutHex(CHAR8 *Text, UINT64 Value, UINTN Digits) {
  static const CHAR8 kHex[] = "0123456789ABCDEF";
  for (UINTN Index = Digits; Index > 0; Index--) {
    Text[Index - 1] = kHex[Value & 0xF];
    Value >>= 4;
  }
  return Text + Digits;
}

// The GUID's fields are read byte by byte (little-endian, like the targets), so it may sit at
// any alignment, for instance inside a packed record.
void GuidText(CHAR8 *Text, const GUID *Guid) {
  const UINT8 *Bytes = (const UINT8 *)Guid;
  UINT32 Data1 = (UINT32)Bytes[0] | (UINT32)Bytes[1] << 8 | (UINT32)Bytes[2] << 16 |
                 (UINT32)Bytes[3] << 24;
  UINT16 Data2 = (UINT16)(Bytes[4] | Bytes[5] << 8);
  UINT16 Data3 = (UINT16)(Bytes[6] | Bytes[7] << 8);
  Text = PutHex(Text, Data1, 8);
  *Text++ = '-';
  Text = PutHex(Text, Data2, 4);
  *Text++ = '-';
  Text = PutHex(Text, Data3, 4);
  *Text++ = '-';
  for (UINTN Index = 8; Index < 16; Index++) {
    Text = PutHex(Text, Bytes[Index], 2);
    if (Index == 9) {
      *Text++ = '-';
    }
  }
  *Text = 0;
}

UINT64 ReadUnsigned(const Directive &Field, va_list *Args) {
  return Field.Long ? va_arg(*Args, UINT64) : (UINT64)va_arg(*Args, unsigned int);
}

void EmitArgument(Output &Out, Directive &Field, UINT32 Type, va_list *Args) {
  switch (Type) {
    case 'p':
      // Zero-padded hex like %X; a width sets the digit count.
      Field.PrefixBlank = Field.PrefixSign = false;
      Field.PrefixZero = true;
      EmitNumber(Out, Field, (UINTN)va_arg(*Args, const VOID *), 0, 16);
      break;
    case 'X':
      Field.PrefixZero = true;
      [[fallthrough]];
    case 'x':
      EmitNumber(Out, Field, ReadUnsigned(Field, Args), 0, 16);
      break;
    case 'u':
      EmitNumber(Out, Field, ReadUnsigned(Field, Args), 0, 10);
      break;
    case 'd':
    case 'i': {
      INT64 Value = Field.Long ? va_arg(*Args, INT64) : (INT64)va_arg(*Args, int);
      // Negated as unsigned, so that the most negative value keeps its magnitude.
      UINT64 Magnitude = Value < 0 ? 0 - (UINT64)Value : (UINT64)Value;
      CHAR8 Sign = Value < 0 ? '-' : Field.PrefixSign ? '+' : Field.PrefixBlank ? ' ' : 0;
      EmitNumber(Out, Field, Magnitude, Sign, 10);
      break;
    }
    case 'a': {
      const CHAR8 *Text = va_arg(*Args, const CHAR8 *);
      EmitText(Out, Field, Narrow(Text != NULL ? Text : "<null string>"));
      break;
    }
    case 's':
    case 'S': {
      const CHAR16 *Text = va_arg(*Args, const CHAR16 *);
      EmitText(Out, Field, Text != NULL ? Wide(Text) : Narrow("<null string>"));
      break;
    }
    case 'c': {
      const CHAR16 Text[] = {(CHAR16)va_arg(*Args, int), 0};
      EmitText(Out, Field, Wide(Text));
      break;
    }
    case 'g': {
      const GUID *Guid = va_arg(*Args, const GUID *);
      CHAR8 Text[37];
      if (Guid != NULL) {
        GuidText(Text, Guid);
        EmitText(Out, Field, Narrow(Text));
      } else {
        EmitText(Out, Field, Narrow("<null guid>"));
      }
      break;
    }
    case 'r': {
      RETURN_STATUS Status = va_arg(*Args, RETURN_STATUS);
      const CHAR8 *Name = StatusName(Status);
      if (Name != NULL) {
        EmitText(Out, Field, Narrow(Name));
      } else {
        // No name: the whole value in hex, at least 8 digits.
        UINT64 Value = Status;
        UINTN Digits = 8;
        while (Digits < 16 && (Value >> (Digits * 4)) != 0) {
          Digits++;
        }
        CHAR8 Text[17];
        *PutHex(Text, Value, Digits) = 0;
        EmitText(Out, Field, Narrow(Text));
      }
      break;
    }
    default: {
      // '%' and unknown types print the type character itself.
      const CHAR16 Text[] = {(CHAR16)Type, 0};
      EmitText(Out, Field, Wide(Text));
      break;
    }
  }
}

}  // namespace

UINTN FormatToBuffer(VOID *Buffer, BOOLEAN WideBuffer, UINTN Capacity, const VOID *Format, BOOLEAN WideFormat,
                     va_list Marker) {
  if (Buffer == NULL || Capacity == 0) {
    return 0;
  }
  Output Out(Buffer, WideBuffer, Capacity);
  if (Format == NULL) {
    return Out.Finish();
  }
  // A copy of the list, so that helpers can take a real va_list pointer whatever type va_list
  // has on the target (it is an array on some).
  va_list Args;
  va_copy(Args, Marker);
  Chars Text = {Format, WideFormat != FALSE};
  UINTN Next = 0;
  while (Text.At(Next) != 0 && !Out.Full()) {
    UINT32 Char = Text.At(Next++);
    if (Char != '%') {
      Out.Put(Char);
      continue;
    }
    Directive Field = {};
    UINT32 Type = ParseDirective(Text, Next, Field, &Args);
    if (Type == 0) {
      break;
    }
    EmitArgument(Out, Field, Type, &Args);
  }
  va_end(Args);
  return Out.Finish();
}

}  // namespace uefi_kit
