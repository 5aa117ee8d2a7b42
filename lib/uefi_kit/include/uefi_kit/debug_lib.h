// DebugLib: debug messages and assertions, printed to the serial console.
//
// DEBUG((Level, Format, ...)) prints a message whose Level shares a bit with the console's level
// mask (DEBUG_ERROR | DEBUG_LOAD); other levels are dropped. A message is formatted (print_lib.h)
// into a buffer of MAX_DEBUG_MESSAGE_LENGTH bytes, so longer messages are cut to their first
// MAX_DEBUG_MESSAGE_LENGTH - 1 characters, and is written with one SerialPortWrite call.
//
// Assertions are compiled but disabled: ASSERT asks DebugAssertEnabled(), which says no, so the
// expression is neither evaluated nor reported. Enabled, a failed assertion would print
// "ASSERT [<module>] <file>(<line>): <expression>\n" and execution would continue.
#pragma once

#include <uefi/base.h>

// Name of the image the code is linked into ("PinDirectionDxe", ...), defined once per image.
extern const CHAR8 *const gEfiCallerBaseName;

#define DEBUG_INIT 0x00000001
#define DEBUG_WARN 0x00000002
#define DEBUG_LOAD 0x00000004
#define DEBUG_FS 0x00000008
#define DEBUG_POOL 0x00000010
#define DEBUG_PAGE 0x00000020
#define DEBUG_INFO 0x00000040
#define DEBUG_DISPATCH 0x00000080
#define DEBUG_VARIABLE 0x00000100
#define DEBUG_BM 0x00000400
#define DEBUG_BLKIO 0x00001000
#define DEBUG_NET 0x00004000
#define DEBUG_UNDI 0x00010000
#define DEBUG_LOADFILE 0x00020000
#define DEBUG_EVENT 0x00080000
#define DEBUG_GCD 0x00100000
#define DEBUG_CACHE 0x00200000
#define DEBUG_VERBOSE 0x00400000
#define DEBUG_ERROR 0x80000000

// Levels that reach the console.
#define DEBUG_PRINT_ERROR_LEVEL (DEBUG_ERROR | DEBUG_LOAD)

// Size of the message buffer, NUL included.
#define MAX_DEBUG_MESSAGE_LENGTH 0x100

VOID EFIAPI DebugPrint(UINTN ErrorLevel, CONST CHAR8 *Format, ...);
VOID EFIAPI DebugVPrint(UINTN ErrorLevel, CONST CHAR8 *Format, va_list Marker);

// Prints the assertion report (whatever the level mask) and returns.
VOID EFIAPI DebugAssert(CONST CHAR8 *FileName, UINTN LineNumber, CONST CHAR8 *Description);

// Settings the macros consult: printing on, every level let through to DebugPrint (which applies
// the mask), assertions off.
BOOLEAN EFIAPI DebugPrintEnabled(VOID);
BOOLEAN EFIAPI DebugPrintLevelEnabled(UINTN ErrorLevel);
BOOLEAN EFIAPI DebugAssertEnabled(VOID);

#define DEBUG(Expression)          \
  do {                             \
    if (DebugPrintEnabled()) {     \
      DebugPrint Expression;       \
    }                              \
  } while (FALSE)

#define ASSERT(Expression)                                \
  do {                                                    \
    if (DebugAssertEnabled()) {                           \
      if (!(Expression)) {                                \
        DebugAssert(__FILE__, __LINE__, #Expression);     \
      }                                                   \
    }                                                     \
  } while (FALSE)

#define ASSERT_EFI_ERROR(StatusParameter)                                              \
  do {                                                                                 \
    if (DebugAssertEnabled()) {                                                        \
      if (EFI_ERROR(StatusParameter)) {                                                \
        DEBUG((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", (StatusParameter))); \
        DebugAssert(__FILE__, __LINE__, "!EFI_ERROR (" #StatusParameter ")");          \
      }                                                                                \
    }                                                                                  \
  } while (FALSE)

#define ASSERT_RETURN_ERROR(StatusParameter)                                              \
  do {                                                                                    \
    if (DebugAssertEnabled()) {                                                           \
      if (RETURN_ERROR(StatusParameter)) {                                                \
        DEBUG((DEBUG_ERROR, "\nASSERT_RETURN_ERROR (Status = %r)\n", (StatusParameter))); \
        DebugAssert(__FILE__, __LINE__, "!RETURN_ERROR (" #StatusParameter ")");          \
      }                                                                                   \
    }                                                                                     \
  } while (FALSE)
