/*
 * Turns an EFI status into words for reports, from a table for success and the low error codes and
 * through StatusName for the rest, warnings included.
 */
#include "boot_report.h"

namespace boardsim {

// The firmware's print formatting shows a status with %r as these words.
std::string StatusText(EFI_STATUS status) {
  // Indexed by the code without its high bit, so the order is fixed: EFI_NOT_FOUND is error 14 and
  // picks "Not Found".
  static const char *const kErrors[] = {
      "Success",          "Load Error",    "Invalid Parameter", "Unsupported",      "Bad Buffer Size",
      "Buffer Too Small", "Not Ready",     "Device Error",      "Write Protected",  "Out of Resources",
      "Volume Corrupt",   "Volume Full",   "No Media",          "Media changed",    "Not Found",
      "Access Denied",    "No Response",   "No mapping",        "Time out",         "Not started",
      "Already started",  "Aborted",       "ICMP Error",        "TFTP Error",       "Protocol Error",
      "Incompatible Version", "Security Violation"};
  if (status == EFI_SUCCESS) return kErrors[0];
  UINTN code = status & ~MAX_BIT;
  // Without the EFI_ERROR test, warning 2 would read as "Invalid Parameter".
  if (EFI_ERROR(status) && code < sizeof(kErrors) / sizeof(kErrors[0])) return kErrors[code];
  return StatusName(status);
}

}  // namespace boardsim
