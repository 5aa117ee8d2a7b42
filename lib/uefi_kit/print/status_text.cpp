/*
 * Maps a status to a fixed English name by table lookup. RETURN_ERROR picks the table, and a value
 * without a name yields NULL, on which the formatter falls back to hex digits. The names are
 * static strings, so callers must not free them.
 */
#include "status_text.h"

namespace uefi_kit {
namespace {

// Indexed by the code: warnings and success by the whole value, errors without the high bit.
const CHAR8 *const kWarningNames[] = {
    "Success",                 //  0
    "Warning Unknown Glyph",   //  1
    "Warning Delete Failure",  //  2
    "Warning Write Failure",   //  3
    "Warning Buffer Too Small",  //  4
    "Warning Stale Data",      //  5
    "Warning File System",     //  6
    "Warning Reset Required",  //  7
};

// Position is the code, so the unassigned codes need their NULL places: without 29 and 30, "End of
// File" would answer to 29 instead of 31.
const CHAR8 *const kErrorNames[] = {
    NULL,                    //  0: not an error code
    "Load Error",            //  1
    "Invalid Parameter",     //  2
    "Unsupported",           //  3
    "Bad Buffer Size",       //  4
    "Buffer Too Small",      //  5
    "Not Ready",             //  6
    "Device Error",          //  7
    "Write Protected",       //  8
    "Out of Resources",      //  9
    "Volume Corrupt",        // 10
    "Volume Full",           // 11
    "No Media",              // 12
    "Media changed",         // 13
    "Not Found",             // 14
    "Access Denied",         // 15
    "No Response",           // 16
    "No mapping",            // 17
    "Time out",              // 18
    "Not started",           // 19
    "Already started",       // 20
    "Aborted",               // 21
    "ICMP Error",            // 22
    "TFTP Error",            // 23
    "Protocol Error",        // 24
    "Incompatible Version",  // 25
    "Security Violation",    // 26
    "CRC Error",             // 27
    "End of Media",          // 28
    NULL,                    // 29: unassigned
    NULL,                    // 30: unassigned
    "End of File",           // 31
    "Invalid Language",      // 32
    "Compromised Data",      // 33
    "IP Address Conflict",   // 34
    "HTTP Error",            // 35
};

}  // namespace

const CHAR8 *StatusName(RETURN_STATUS Status) {
  if (RETURN_ERROR(Status)) {
    // Dropping the high bit leaves the index: an error status with 14 in its low bits finds "Not
    // Found".
    UINTN Code = Status & ~MAX_BIT;
    // The bound is checked before the table is read; code 36 is already past the end and gives
    // NULL.
    return Code < ARRAY_SIZE(kErrorNames) ? kErrorNames[Code] : NULL;
  }
  // Success is 0 and warnings are small values, so the status is the index itself: 5 gives
  // "Warning Stale Data", 8 gives NULL.
  return Status < ARRAY_SIZE(kWarningNames) ? kWarningNames[Status] : NULL;
}

}  // namespace uefi_kit
