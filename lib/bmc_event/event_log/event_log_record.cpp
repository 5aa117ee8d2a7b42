// KoEfiLogRecord: builds the text record piece by piece and hands it to the request sender.
#include <bmc_event/event_log.h>
#include <uefi_kit/base_lib.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>

#define RECORD_PREFIX "BIOS,<Admin><Local>"
#define ERROR_TAG "<Error>"
#define INFORMATIONAL_SUFFIX ", EvtCode:21700BE0.\n"
#define ERROR_SUFFIX ", EvtCode:21700BE1.\n"

// Appends one piece; a piece that does not fit is left out whole and the record goes on
// without it.
static VOID AppendToRecord(CHAR8 *Record, CONST CHAR8 *Piece, CONST CHAR8 *Function, UINT32 Line) {
  RETURN_STATUS Status = AsciiStrCatS(Record, EVENT_LOG_RECORD_SIZE, Piece);
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]:[%dL]AsciiStrCatS Failed. status = %r\n", Function, Line, Status));
  }
}

VOID EFIAPI KoEfiLogRecord(IN EVENT_LOG_SEVERITY Severity, IN CONST CHAR8 *Message) {
  CHAR8 Record[EVENT_LOG_RECORD_SIZE];
  CHAR8 TimeStamp[EVENT_LOG_TIME_STAMP_SIZE];
  BOOLEAN IsError = (Severity == EventLogSeverityError);

  ZeroMem(Record, sizeof(Record));
  ZeroMem(TimeStamp, sizeof(TimeStamp));

  AppendToRecord(Record, RECORD_PREFIX, __func__, __LINE__);
  StrGetTime(TimeStamp);
  AppendToRecord(Record, TimeStamp, __func__, __LINE__);
  if (IsError) {
    AppendToRecord(Record, ERROR_TAG, __func__, __LINE__);
  }
  AppendToRecord(Record, Message, __func__, __LINE__);
  AppendToRecord(Record, IsError ? ERROR_SUFFIX : INFORMATIONAL_SUFFIX, __func__, __LINE__);

  // The record buffer holds at most 255 characters, so the length fits a byte.
  IpmiCmdReportSetupChangeToBmc(Record, (UINT8)AsciiStrLen(Record));
}
