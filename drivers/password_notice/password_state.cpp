// The password-state variable, read into a buffer that never goes back to the pool unwiped.
#include "password_notice.h"

#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

EFI_GUID gSystemUsedPwGuid = SYSTEM_USED_PW_GUID;

VOID WipeAndFreeSystemUsedPw(IN UINT8 *Data) {
  if (Data == NULL) {
    return;
  }
  // The length is fixed, so Data must point to a whole block of this size, as ReadSystemUsedPw
  // allocates.
  ZeroMem(Data, SYSTEM_USED_PW_BUFFER_SIZE);
  FreePool(Data);
}

EFI_STATUS ReadSystemUsedPw(OUT UINT8 **Data) {
  CHAR16 Name[] = u"SystemUsedPw";
  UINTN DataSize = SYSTEM_USED_PW_BUFFER_SIZE;
  EFI_STATUS Status;

  *Data = (UINT8 *)AllocateZeroPool(SYSTEM_USED_PW_BUFFER_SIZE);
  if (*Data == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // DataSize enters as the buffer's capacity: a variable longer than 442 bytes fails and takes the
  // wipe path below, while a shorter one succeeds and leaves zeros after its data.
  Status = gRT->GetVariable(Name, &gSystemUsedPwGuid, NULL, &DataSize, *Data);
  if (EFI_ERROR(Status)) {
    WipeAndFreeSystemUsedPw(*Data);
    *Data = NULL;
  }
  return Status;
}
