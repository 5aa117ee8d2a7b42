// The first-login password warning: armed at load when the platform enables it, run once at
// ReadyToBoot.
#include "password_notice.h"

#include <bmc_event/event_log.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/pcd_lib.h>
#include <uefi_kit/services.h>

EFI_GUID gEfiEventReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;

static EFI_EVENT mReadyToBootEvent;

VOID EFIAPI ReportFirstLoginWaring(IN EFI_EVENT Event, IN VOID *Context) {
  UINT8 *Data = NULL;
  EFI_STATUS Status;

  // Closed first, so the check runs once per boot however often ReadyToBoot is signalled.
  gBS->CloseEvent(Event);
  mReadyToBootEvent = NULL;
  DEBUG((DEBUG_ERROR, "[%a]:[%dL]\n", __func__, __LINE__));

  Status = ReadSystemUsedPw(&Data);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL] Get <SystemUsedPw>  Status = %r\n", __func__, __LINE__, Status));
    return;
  }
  if (Data[SYSTEM_USED_PW_STATE_OFFSET] == 0) {
    KoEfiLogRecord(EventLogSeverityError,
                   "It is unsafe without setting password, setting password is highly recommended!");
  }
  WipeAndFreeSystemUsedPw(Data);
}

EFI_STATUS EFIAPI PasswordNoticeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  if (!PcdGetBool(PcdFirstLoginWarningEnable)) {
    return EFI_SUCCESS;
  }
  // TPL_NOTIFY: the warning goes out ahead of the ReadyToBoot work queued at TPL_CALLBACK.
  EFI_STATUS Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, ReportFirstLoginWaring, NULL,
                                         &gEfiEventReadyToBootGuid, &mReadyToBootEvent);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Create ReadyToBoot Event failed(%r).\n", Status));
  }
  return EFI_SUCCESS;
}
