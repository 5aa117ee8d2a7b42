// The port's model-name line: the 40 IDENTIFY model characters, put back in reading order and
// stripped of the spaces that pad them.
#include <platform_support/bounded_memory.h>
#include <uefi_kit/base_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/memory_allocation_lib.h>

#include "page_string_ids.h"
#include "sata_port_page.h"

#define DEVICE_NAME_BYTES 512
#define MODEL_WORK_BYTES 256
#define MODEL_NAME_BYTES 40

// Copies the model characters into DeviceName as UCS-2 text. IDENTIFY stores two characters a
// word with the first in the high byte, so each byte pair is swapped back; a zero byte ends the
// swapping and the name. Fails only when the work buffer cannot be had.
static EFI_STATUS BdsLibUpdateAtaString(CONST ATA_IDENTIFY_DATA *IdentifyData, CHAR16 *DeviceName) {
  UINT8 *Model = (UINT8 *)AllocateZeroPool(MODEL_WORK_BYTES);
  if (Model == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  RETURN_STATUS Status = MemCpyS(Model, MODEL_WORK_BYTES, IdentifyData->ModelName, MODEL_NAME_BYTES);
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a(%d):error!\n", __func__, __LINE__));
  }
  // The buffer is zero past the 40 copied bytes, so both walks stop inside it.
  for (UINTN Index = 0; Index + 1 < MODEL_WORK_BYTES && Model[Index] != 0 && Model[Index + 1] != 0; Index += 2) {
    UINT8 First = Model[Index];
    Model[Index] = Model[Index + 1];
    Model[Index + 1] = First;
  }
  UINTN Length = 0;
  for (; Length < MODEL_WORK_BYTES - 1 && Model[Length] != 0; Length++) {
    DeviceName[Length] = (CHAR16)Model[Length];
  }
  DeviceName[Length] = 0;
  FreePool(Model);
  return EFI_SUCCESS;
}

VOID CleanSpaceChar(CHAR16 *Text) {
  UINTN Length = StrLen(Text);
  if (Length == 0) {
    return;
  }
  UINTN First = 0;
  while (First < Length && Text[First] == u' ') {
    First++;
  }
  if (First == Length) {
    return;  // all spaces: left as it is
  }
  UINTN Last = Length - 1;
  while (Text[Last] == u' ') {
    Last--;
  }
  UINTN Kept = Last - First + 1;
  if (Kept == Length) {
    return;
  }
  RETURN_STATUS Status = MemMoveS(Text, Kept * sizeof(CHAR16), Text + First, Kept * sizeof(CHAR16));
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "(%a) MemOp Failed, Code Line: %ld, ReturnStatus = 0x%lx\n", __func__, (INT64)__LINE__,
           (UINT64)Status));
  }
  Status = MemZeroS(Text + Kept, (Length - Kept) * sizeof(CHAR16), (Length - Kept) * sizeof(CHAR16));
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "(%a) MemOp Failed, Code Line: %ld, ReturnStatus = 0x%lx\n", __func__, (INT64)__LINE__,
           (UINT64)Status));
  }
}

VOID UpdateSataName(CONST ATA_IDENTIFY_DATA *IdentifyData, UINT32 PortIndex) {
  CHAR16 *DeviceName = (CHAR16 *)AllocateZeroPool(DEVICE_NAME_BYTES);
  if (DeviceName == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Allocate DeviceName failed!!!\n", __func__, __LINE__));
    return;
  }
  if (EFI_ERROR(BdsLibUpdateAtaString(IdentifyData, DeviceName))) {
    FreePool(DeviceName);
    return;
  }
  CleanSpaceChar(DeviceName);
  DEBUG((DEBUG_ERROR, "[%a][%d]DeviceName:%s\n", __func__, __LINE__, DeviceName));
  if (PortIndex == 0) {
    HiiSetString(mHiiHandle, STR_SATA_PORT0_NAME, DeviceName, NULL);
  } else if (PortIndex == 1) {
    HiiSetString(mHiiHandle, STR_SATA_PORT1_NAME, DeviceName, NULL);
  }
  FreePool(DeviceName);
}
