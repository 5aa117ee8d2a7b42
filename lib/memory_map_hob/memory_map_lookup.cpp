/*
 * Looks up the memory information HOB by its GUID and, once the data length is checked, returns a
 * pointer into the HOB itself, not a copy.
 */
#include <memory_map_hob/memory_map_lookup.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hob_lib.h>

EFI_GUID gOemMemoryMapHobGuid = OEM_MEMORY_MAP_HOB_GUID;

const MEMORY_MAP_HOB_DATA *EFIAPI FindMemoryMapHobData(VOID) {
  VOID *Hob = GetFirstGuidHob(&gOemMemoryMapHobGuid);
  if (Hob == NULL) {
    return NULL;
  }
  UINTN Size = GET_GUID_HOB_DATA_SIZE(Hob);
  if (Size < MEMORY_MAP_HOB_MIN_DATA_SIZE) {
    DEBUG((DEBUG_ERROR, "MemoryMap Guid hob is too short: %d bytes\n", (UINT32)Size));
    return NULL;
  }
  return (const MEMORY_MAP_HOB_DATA *)GET_GUID_HOB_DATA(Hob);
}
