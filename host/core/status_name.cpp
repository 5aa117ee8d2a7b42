/*
 * Looks up an error status in a table indexed by its code without the error bit. Success is
 * answered first, and whatever the table cannot name is printed as hex.
 */
#include "status_names.h"

#include <cstdio>

namespace boardsim {

std::string StatusConstantName(EFI_STATUS status) {
  // The position is the code, so the two nullptr entries hold places 29 and 30 and keep
  // EFI_END_OF_FILE at 31.
  static const char *const kErrors[] = {
      "EFI_SUCCESS",           "EFI_LOAD_ERROR",       "EFI_INVALID_PARAMETER", "EFI_UNSUPPORTED",
      "EFI_BAD_BUFFER_SIZE",   "EFI_BUFFER_TOO_SMALL", "EFI_NOT_READY",         "EFI_DEVICE_ERROR",
      "EFI_WRITE_PROTECTED",   "EFI_OUT_OF_RESOURCES", "EFI_VOLUME_CORRUPTED",  "EFI_VOLUME_FULL",
      "EFI_NO_MEDIA",          "EFI_MEDIA_CHANGED",    "EFI_NOT_FOUND",         "EFI_ACCESS_DENIED",
      "EFI_NO_RESPONSE",       "EFI_NO_MAPPING",       "EFI_TIMEOUT",           "EFI_NOT_STARTED",
      "EFI_ALREADY_STARTED",   "EFI_ABORTED",          "EFI_ICMP_ERROR",        "EFI_TFTP_ERROR",
      "EFI_PROTOCOL_ERROR",    "EFI_INCOMPATIBLE_VERSION", "EFI_SECURITY_VIOLATION", "EFI_CRC_ERROR",
      "EFI_END_OF_MEDIA",      nullptr,                nullptr,                 "EFI_END_OF_FILE",
      "EFI_INVALID_LANGUAGE",  "EFI_COMPROMISED_DATA", "EFI_IP_ADDRESS_CONFLICT", "EFI_HTTP_ERROR"};
  if (status == EFI_SUCCESS) return kErrors[0];
  // Warnings share low numbers with errors: a status of 1 without the error bit must print 0x1,
  // not EFI_LOAD_ERROR.
  if (EFI_ERROR(status)) {
    UINTN code = status & ~MAX_BIT;
    if (code < sizeof(kErrors) / sizeof(kErrors[0]) && kErrors[code] != nullptr) return kErrors[code];
  }
  char text[32];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace boardsim
