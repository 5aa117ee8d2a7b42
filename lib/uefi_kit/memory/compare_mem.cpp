/*
 * Compares bytes as unsigned values and returns the difference at the first mismatch, so 0x01
 * against 0xFF gives -254; a Length of 0 compares equal.
 */
#include <uefi_kit/base_memory_lib.h>

INTN EFIAPI CompareMem(CONST VOID *DestinationBuffer, CONST VOID *SourceBuffer, UINTN Length) {
  const UINT8 *Destination = (const UINT8 *)DestinationBuffer;
  const UINT8 *Source = (const UINT8 *)SourceBuffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Destination[Index] != Source[Index]) {
      return (INTN)Destination[Index] - (INTN)Source[Index];
    }
  }
  return 0;
}
