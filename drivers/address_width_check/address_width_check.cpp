// With 40-bit physical addressing, socket 0's memory must end at or below 512 GiB and socket
// 1's at or below 1 TiB. At every ReadyToBoot the check lists all address ranges and tells
// the operator when the DIMM population breaks those limits; the boot goes on either way.
#include "address_width_check.h"

#include <memory_map_hob/memory_map_lookup.h>
#include <platform/board_port.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/services.h>

#define ADDRESS_WIDTH_40BIT_ENABLED 0x5A5A5A5Au

EFI_GUID gEfiEventReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;

// Highest end address (exclusive) allowed for each tested socket.
static const UINT64 mSocketLimit[] = {
    0x8000000000ULL,   // socket 0: 512 GiB
    0x10000000000ULL,  // socket 1: 1 TiB
};

VOID EFIAPI CheckNumaInfoCallBack(EFI_EVENT Event, VOID *Context) {
  const MEMORY_MAP_HOB_DATA *MemoryMap = FindMemoryMapHobData();
  if (MemoryMap == NULL) {
    return;
  }
  BOOLEAN PopulationCorrect = TRUE;
  // The socket count is asked again before each socket; the HOB holds tables for two.
  for (UINT8 Socket = 0; Socket < GetSocketCount() && Socket < ARRAY_SIZE(mSocketLimit); Socket++) {
    for (UINT8 Index = 0; Index < MEMORY_MAP_REGIONS_PER_SOCKET; Index++) {
      UINT64 Base = MemoryMap->Region[Socket][Index].Base;
      UINT64 Size = MemoryMap->Region[Socket][Index].Size;
      DEBUG((DEBUG_ERROR, "Skt %d Index %d: Base = 0x%llx, Size = 0x%llx\n", Socket, Index, Base, Size));
      // Base + Size may not fit in 64 bits; such a range ends above any limit, so the end is
      // compared without forming it.
      if (Base != 0 && Size != 0 && (Base > mSocketLimit[Socket] || Size > mSocketLimit[Socket] - Base)) {
        PopulationCorrect = FALSE;
      }
    }
  }
  if (!PopulationCorrect) {
    DEBUG((DEBUG_ERROR, "ERROR:40Bit is Enabled! System memory configuration error!\n"));
    DEBUG((DEBUG_ERROR, "ERROR:Please insert Dimms in the recommended positions.\n"));
  }
}

EFI_STATUS EFIAPI AddressWidthCheckEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (MmioRead32(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER) != ADDRESS_WIDTH_40BIT_ENABLED) {
    return EFI_SUCCESS;
  }
  EFI_EVENT Event;
  EFI_STATUS Status =
      gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CheckNumaInfoCallBack, NULL, &gEfiEventReadyToBootGuid, &Event);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CreateEventEx CheckNumaInfoCallBack failed! %r\n", Status));
  }
  return EFI_SUCCESS;
}
