// Text records for the BMC event log. A record reads
//   BIOS,<Admin><Local><YYYY-MM-DD hh:mm:ss>[<Error>]<message>, EvtCode:21700BEx.\n
// and is sent as an OEM request with sub-function 0x0F. Reporting is best-effort: nothing is
// returned, and every failure only leaves a line in the debug log.
#pragma once

#include <uefi/base.h>

typedef enum {
  EventLogSeverityInformational = 0,  // no tag, event code 21700BE0
  EventLogSeverityError = 1,          // "<Error>" tag, event code 21700BE1
} EVENT_LOG_SEVERITY;

// The record buffer, NUL included: a record holds at most 255 characters.
#define EVENT_LOG_RECORD_SIZE 256
// Room for the time stamp, NUL included.
#define EVENT_LOG_TIME_STAMP_SIZE 48
// The most record characters one request carries; a longer record is cut.
#define EVENT_LOG_MAX_SENT_TEXT 230

// Builds the record of Message (ASCII, NUL-terminated) and sends it to the BMC. A piece that
// does not fit the record is left out whole, with one error line.
VOID EFIAPI KoEfiLogRecord(IN EVENT_LOG_SEVERITY Severity, IN CONST CHAR8 *Message);

// Writes "<YYYY-MM-DD hh:mm:ss>" from the platform clock into TimeText, a buffer of
// EVENT_LOG_TIME_STAMP_SIZE bytes, or "<UnknowTime>" when the clock cannot be read. Fields are
// printed as read: an out-of-range field makes the stamp longer.
VOID EFIAPI StrGetTime(OUT CHAR8 *TimeText);

// Sends the first Length characters of Text, at most EVENT_LOG_MAX_SENT_TEXT, as one event
// record request. The terminating NUL is never sent.
VOID EFIAPI IpmiCmdReportSetupChangeToBmc(IN CHAR8 *Text, IN UINT8 Length);
