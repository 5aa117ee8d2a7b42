// StrGetTime: the record's time stamp from the platform clock, as read (no range checks and
// no time-zone correction).
#include <bmc_event/event_log.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/print_lib.h>
#include <uefi_kit/services.h>

VOID EFIAPI StrGetTime(OUT CHAR8 *TimeText) {
  EFI_TIME Time;
  UINTN Written;

  ZeroMem(&Time, sizeof(Time));
  if (!EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    Written = AsciiSPrintS(TimeText, EVENT_LOG_TIME_STAMP_SIZE, "<%04d-%02d-%02d %02d:%02d:%02d>", Time.Year,
                           Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second);
  } else {
    Written = AsciiSPrintS(TimeText, EVENT_LOG_TIME_STAMP_SIZE, "%a", "<UnknowTime>");
  }
  if (Written == 0) {
    DEBUG((DEBUG_ERROR, "%a(%d):AsciiSPrintS() Failed!\n", __func__, __LINE__));
  }
}
