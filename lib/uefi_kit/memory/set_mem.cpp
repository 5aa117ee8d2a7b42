#include <uefi_kit/base_memory_lib.h>

VOID *EFIAPI SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  UINT8 *Bytes = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Value;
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
