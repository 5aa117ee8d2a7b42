// Builds HII package arrays at compile time. A driver describes its packages once, as a
// constexpr function writing into a PackageSink; the same description is run twice, first to
// measure the array and then to fill it, so the bytes, their size and the static_asserts on
// that size all come from one source.
//
//   constexpr VOID DescribeForms(PackageSink &Sink) { ... }
//   constexpr auto kForms = BuildPackageArray<DescribeForms>();
//   static_assert(sizeof(kForms.Bytes) == 184);
#pragma once

#include <uefi/hii.h>
#include <uefi/ifr.h>

namespace hii_package_builder {

// Reached only when a description contradicts itself (an opcode whose fields do not fill the
// length it declares); calling it is not a constant expression, so the build stops there.
inline VOID DescriptionIsInconsistent(VOID) {}

class PackageSink {
 public:
  // With no output the sink only counts.
  constexpr explicit PackageSink(UINT8 *Out) : Out_(Out), Count_(0) {}

  constexpr UINTN Count() const { return Count_; }

  constexpr VOID U8(UINT8 Value) {
    if (Out_ != nullptr) {
      Out_[Count_] = Value;
    }
    Count_++;
  }
  constexpr VOID U16(UINT16 Value) {
    U8((UINT8)(Value & 0xFF));
    U8((UINT8)(Value >> 8));
  }
  constexpr VOID U32(UINT32 Value) {
    U16((UINT16)(Value & 0xFFFF));
    U16((UINT16)(Value >> 16));
  }
  constexpr VOID Guid(const EFI_GUID &Value) {
    U32(Value.Data1);
    U16(Value.Data2);
    U16(Value.Data3);
    for (UINTN Index = 0; Index < 8; Index++) {
      U8(Value.Data4[Index]);
    }
  }
  // NUL-terminated texts, the NUL written too.
  constexpr VOID Ascii(const CHAR8 *Text) {
    for (; *Text != '\0'; Text++) {
      U8((UINT8)*Text);
    }
    U8(0);
  }
  constexpr VOID Ucs2(const CHAR16 *Text) {
    for (; *Text != 0; Text++) {
      U16((UINT16)*Text);
    }
    U16(0);
  }
  // Overwrites four bytes written earlier (a length known only at the end).
  constexpr VOID PatchU32(UINTN At, UINT32 Value) {
    if (Out_ != nullptr) {
      Out_[At] = (UINT8)Value;
      Out_[At + 1] = (UINT8)(Value >> 8);
      Out_[At + 2] = (UINT8)(Value >> 16);
      Out_[At + 3] = (UINT8)(Value >> 24);
    }
  }

 private:
  UINT8 *Out_;
  UINTN Count_;
};

// A package array: its 32-bit total length, then the packages.
constexpr UINTN BeginPackageArray(PackageSink &Sink) {
  UINTN At = Sink.Count();
  Sink.U32(0);
  return At;
}
constexpr VOID EndPackageArray(PackageSink &Sink, UINTN At) { Sink.PatchU32(At, (UINT32)(Sink.Count() - At)); }

// A package: 24-bit length and 8-bit type, then its contents.
constexpr UINTN BeginPackage(PackageSink &Sink, UINT8 Type) {
  UINTN At = Sink.Count();
  Sink.U32((UINT32)Type << 24);
  return At;
}
constexpr VOID EndPackage(PackageSink &Sink, UINTN At, UINT8 Type) {
  Sink.PatchU32(At, (UINT32)(Sink.Count() - At) | ((UINT32)Type << 24));
}

// The string package header for one language; the string blocks follow it.
constexpr UINTN BeginStringPackage(PackageSink &Sink, const CHAR8 *Language, EFI_STRING_ID LanguageName) {
  UINTN At = BeginPackage(Sink, EFI_HII_PACKAGE_STRINGS);
  UINT32 LanguageBytes = 1;
  for (const CHAR8 *Text = Language; *Text != '\0'; Text++) {
    LanguageBytes++;
  }
  UINT32 HeaderSize = (UINT32)OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language) + LanguageBytes;
  Sink.U32(HeaderSize);  // HdrSize
  Sink.U32(HeaderSize);  // StringInfoOffset: the blocks follow the header directly
  for (UINTN Index = 0; Index < 16; Index++) {
    Sink.U16(0);  // LanguageWindow
  }
  Sink.U16(LanguageName);
  Sink.Ascii(Language);
  return At;
}
constexpr VOID StringUcs2(PackageSink &Sink, const CHAR16 *Text) {
  Sink.U8(EFI_HII_SIBT_STRING_UCS2);
  Sink.Ucs2(Text);
}
constexpr VOID EndStringPackage(PackageSink &Sink, UINTN At) {
  Sink.U8(EFI_HII_SIBT_END);
  EndPackage(Sink, At, EFI_HII_PACKAGE_STRINGS);
}

// An IFR opcode of Length bytes (the size of its structure); EndOpCode checks that the fields
// written in between fill exactly that length.
constexpr UINTN BeginOpCode(PackageSink &Sink, UINT8 OpCode, UINT8 Length, bool Scope) {
  UINTN At = Sink.Count();
  Sink.U8(OpCode);
  Sink.U8((UINT8)(Length | (Scope ? 0x80 : 0)));
  return At + Length;
}
constexpr VOID EndOpCode(PackageSink &Sink, UINTN ExpectedEnd) {
  if (Sink.Count() != ExpectedEnd) {
    DescriptionIsInconsistent();
  }
}

// Size of what a description writes.
template <VOID (*Describe)(PackageSink &)>
constexpr UINTN MeasureDescription() {
  PackageSink Sink(nullptr);
  Describe(Sink);
  return Sink.Count();
}

template <UINTN Size>
struct PackageArray {
  UINT8 Bytes[Size];
};

template <VOID (*Describe)(PackageSink &)>
constexpr PackageArray<MeasureDescription<Describe>()> BuildPackageArray() {
  PackageArray<MeasureDescription<Describe>()> Array{};
  PackageSink Sink(Array.Bytes);
  Describe(Sink);
  return Array;
}

}  // namespace hii_package_builder
