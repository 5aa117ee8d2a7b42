// A test-only driver shaped like the setup-page driver as far as its clean-up list cares: idle
// on board type 5, otherwise resident with a ReadyToBoot event at TPL_CALLBACK, and failing its
// entry point when that event cannot be created, which runs the clean-up list at once.
#include <platform_support/board_id.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/services.h>

#define IDLE_BOARD_TYPE 5

static EFI_GUID mReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;
static EFI_EVENT mReadyToBootEvent;

static VOID EFIAPI ProbeReadyToBoot(EFI_EVENT Event, VOID *Context) {
  DEBUG((DEBUG_ERROR, "LogoutReportProbe: ReadyToBoot\n"));
}

EFI_STATUS EFIAPI LogoutReportProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (GetBoardType() == IDLE_BOARD_TYPE) {
    return EFI_SUCCESS;
  }
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ProbeReadyToBoot, NULL, &mReadyToBootGuid,
                            &mReadyToBootEvent);
}

EFI_STATUS EFIAPI LogoutReportProbeUnload(EFI_HANDLE ImageHandle) {
  if (mReadyToBootEvent != NULL) {
    gBS->CloseEvent(mReadyToBootEvent);
    mReadyToBootEvent = NULL;
  }
  return EFI_SUCCESS;
}
