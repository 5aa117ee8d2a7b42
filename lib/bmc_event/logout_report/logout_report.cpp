/*
 * Logs one informational record from the library destructor, which always reports success.
 */
#include <bmc_event/event_log.h>
#include <bmc_event/logout_report.h>

RETURN_STATUS EFIAPI LogoutReportLibDestructor(VOID) {
  KoEfiLogRecord(EventLogSeverityInformational, "BIOS, Logout success.");
  return RETURN_SUCCESS;
}
