#pragma once

#include <platform/memory_map_hob.h>

// Names the memory information HOB.
extern EFI_GUID gOemMemoryMapHobGuid;

// The data of the first memory information HOB, or NULL when there is none. A HOB whose data
// is too short to hold every field the readers use counts as missing, after one error line
// naming its length: reading it would run past its end.
const MEMORY_MAP_HOB_DATA *EFIAPI FindMemoryMapHobData(VOID);
