/*
 * Builds a new HOB list from the firmware's own and puts it in the system's configuration table.
 * PublishMemoryMapHob finds the current list, measures it up to its end HOB, copies that part,
 * then appends a GUID HOB filled by FillMemoryMap and a fresh end HOB. The firmware's list itself
 * is only read.
 */
#include "memory_map.h"

#include <platform/board_port.h>
#include <platform/memory_map_hob.h>
#include <uefi/hob.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

#if defined(BOARD_PORT_QEMU_X64)
#define QEMU_RAM_BASE 0x0ULL
#define QEMU_RAM_SIZE (512ULL << 20)
#else
#define QEMU_RAM_BASE 0x40000000ULL
#define QEMU_RAM_SIZE (1024ULL << 20)
#endif

// Rounds up to a multiple of 8, so the HOB that follows stays aligned: 41 becomes 48, 48 stays 48.
#define HOB_ALIGN(Size) (((Size) + 7) & ~(UINTN)7)

static VOID *FindHobList(VOID) {
  EFI_GUID HobListGuid = EFI_HOB_LIST_GUID;
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(&gST->ConfigurationTable[Index].VendorGuid, &HobListGuid)) {
      return gST->ConfigurationTable[Index].VendorTable;
    }
  }
  return NULL;
}

// Bytes of the list before its end HOB.
static UINTN HobsBeforeEnd(const UINT8 *List) {
  const UINT8 *Hob = List;
  for (;;) {
    const EFI_HOB_GENERIC_HEADER *Header = (const EFI_HOB_GENERIC_HEADER *)Hob;
    // A length shorter than the header also ends the count, since a zero length would never
    // advance.
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof(*Header)) {
      return (UINTN)(Hob - List);
    }
    Hob += Header->HobLength;
  }
}

// Sets only what differs from zero, so Data must arrive zeroed; sockets, channels and DIMMs not
// named here then read as absent.
static VOID FillMemoryMap(MEMORY_MAP_HOB_DATA *Data) {
  for (UINTN Channel = 0; Channel < 2; Channel++) {
    Data->Channel[0][Channel].Present = 1;
    Data->Channel[0][Channel].Dimm[0].Present = 1;
    Data->Channel[0][Channel].Dimm[0].DataWidth = QEMU_DIMM_DATA_WIDTH;
  }
  Data->Region[0][0].Base = QEMU_RAM_BASE;
  Data->Region[0][0].Size = QEMU_RAM_SIZE;
}

EFI_STATUS PublishMemoryMapHob(VOID) {
  const UINT8 *Old = (const UINT8 *)FindHobList();
  // With no list to copy, the new one starts directly with the GUID HOB.
  UINTN Kept = Old == NULL ? 0 : HobsBeforeEnd(Old);
  UINTN Added = HOB_ALIGN(sizeof(EFI_HOB_GUID_TYPE) + sizeof(MEMORY_MAP_HOB_DATA));
  UINTN Total = Kept + Added + sizeof(EFI_HOB_GENERIC_HEADER);
  UINT8 *List = (UINT8 *)AllocateZeroPool(Total);
  if (List == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Kept > 0) {
    CopyMem(List, Old, Kept);
  }
  EFI_HOB_GUID_TYPE *Guid = (EFI_HOB_GUID_TYPE *)(List + Kept);
  Guid->Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  // The length covers header, data and padding, so a reader stepping by it lands exactly on the
  // end HOB.
  Guid->Header.HobLength = (UINT16)Added;
  EFI_GUID Name = OEM_MEMORY_MAP_HOB_GUID;
  CopyGuid(&Guid->Name, &Name);
  FillMemoryMap((MEMORY_MAP_HOB_DATA *)(Guid + 1));
  EFI_HOB_GENERIC_HEADER *End = (EFI_HOB_GENERIC_HEADER *)(List + Kept + Added);
  End->HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  End->HobLength = sizeof(*End);
  // The hand-off HOB, first in the list, says where the list ends.
  if (Kept > 0 && ((EFI_HOB_GENERIC_HEADER *)List)->HobType == EFI_HOB_TYPE_HANDOFF) {
    ((EFI_HOB_HANDOFF_INFO_TABLE *)List)->EfiEndOfHobList = (EFI_PHYSICAL_ADDRESS)(UINTN)End;
  }
  EFI_GUID HobListGuid = EFI_HOB_LIST_GUID;
  // The table keeps this pointer, so List must stay allocated after the return.
  return gBS->InstallConfigurationTable(&HobListGuid, List);
}
