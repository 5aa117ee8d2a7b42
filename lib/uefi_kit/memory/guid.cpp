/*
 * Treats a GUID as a block of raw bytes, so equality means every byte matches.
 */
#include <uefi_kit/base_memory_lib.h>

BOOLEAN EFIAPI CompareGuid(CONST GUID *Guid1, CONST GUID *Guid2) {
  return CompareMem(Guid1, Guid2, sizeof(GUID)) == 0 ? TRUE : FALSE;
}

GUID *EFIAPI CopyGuid(GUID *DestinationGuid, CONST GUID *SourceGuid) {
  return (GUID *)CopyMem(DestinationGuid, SourceGuid, sizeof(GUID));
}
