#include <uefi_kit/base_memory_lib.h>

// A 64-bit word that may alias any object: the fill stores whole words into buffers of any type.
typedef UINT64 __attribute__((may_alias)) FILL_WORD;

// Zeroing pool is most of what this does, so the aligned middle goes a word at a time; the
// bytes before the first word boundary and after the last are stored one by one.
VOID *EFIAPI SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  UINT8 *Bytes = (UINT8 *)Buffer;
  UINT8 *End = Bytes + Length;
  while (Bytes < End && ((UINTN)Bytes & (sizeof(FILL_WORD) - 1)) != 0) {
    *Bytes++ = Value;
  }
  FILL_WORD Word = 0x0101010101010101ULL * Value;
  while ((UINTN)(End - Bytes) >= sizeof(FILL_WORD)) {
    *(FILL_WORD *)Bytes = Word;
    Bytes += sizeof(FILL_WORD);
  }
  while (Bytes < End) {
    *Bytes++ = Value;
  }
  return Buffer;
}

VOID *EFIAPI SetMem16(VOID *Buffer, UINTN Length, UINT16 Value) {
  UINT16 *Words = (UINT16 *)Buffer;
  for (UINTN Index = 0; Index < Length / sizeof(UINT16); Index++) {
    Words[Index] = Value;
  }
  return Buffer;
}

VOID *EFIAPI SetMem32(VOID *Buffer, UINTN Length, UINT32 Value) {
  UINT32 *Words = (UINT32 *)Buffer;
  for (UINTN Index = 0; Index < Length / sizeof(UINT32); Index++) {
    Words[Index] = Value;
  }
  return Buffer;
}

VOID *EFIAPI ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }
