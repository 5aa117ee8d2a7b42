// Writes this boot's "OemBootData" record: the platform boot flag and whether earlier
// firmware left the boot marker in memory.
#include "boot_record_seed.h"

#include <platform/board_port.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/pcd_lib.h>
#include <uefi_kit/services.h>

// "55AA" in memory order.
#define BOOT_MARKER 0x41413535u

EFI_GUID gOemBootDataGuid = OEM_BOOT_DATA_GUID;

static BOOLEAN IsBootMarkerPresent(VOID) {
  // The second word is only looked at when the first does not hold the marker.
  return MmioRead32(BOOT_MARKER_WORD_PRIMARY) == BOOT_MARKER ||
         MmioRead32(BOOT_MARKER_WORD_SECONDARY) == BOOT_MARKER;
}

EFI_STATUS EFIAPI BootRecordSeedEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  OEM_BOOT_DATA Record;
  ZeroMem(&Record, sizeof(Record));
  if (PcdGetBool(PcdOemBootFlag)) {
    Record.BootFlag = 1;
  }
  if (IsBootMarkerPresent()) {
    Record.MarkerPresent = 1;
  }
  CHAR16 Name[] = u"OemBootData";
  EFI_STATUS Status = gRT->SetVariable(Name, &gOemBootDataGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                       sizeof(Record), &Record);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SetVariable OemBootData fail!\n"));
  }
  return EFI_SUCCESS;
}
