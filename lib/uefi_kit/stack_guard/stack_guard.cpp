#include <uefi_kit/cpu_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/stack_guard.h>

// Non-zero from the start, so that functions running before the guard is chosen are still
// checked against something.
UINTN STACK_GUARD_VALUE = (UINTN)0x5AFE6D2C47A1B3E9ULL;

STACK_GUARD_SETUP VOID InitializeStackGuard(VOID) {
  // Mix the varying counter so that neighbouring boots do not get neighbouring guards, and
  // keep a zero byte out of the lowest position so string overruns cannot forge it.
  UINT64 Value = CpuEntropy() * 0x9E3779B97F4A7C15ULL;
  Value ^= Value >> 29;
  STACK_GUARD_VALUE = (UINTN)(Value | 0xFF);
}

// ReturnAddress is where the handler would have gone back to: the damaged function.
[[noreturn]] static STACK_GUARD_SETUP VOID ReportStackFault(VOID *ReturnAddress) {
  DEBUG((DEBUG_ERROR, "STACK FAULT: Buffer Overflow %llx.\n", (UINT64)(UINTN)ReturnAddress));
  CpuDeadLoopWithPause();
}

#if defined(_WIN32)
extern "C" STACK_GUARD_SETUP VOID __security_check_cookie(UINTN Cookie) {
  if (Cookie != __security_cookie) {
    ReportStackFault(__builtin_return_address(0));
  }
}
#else
extern "C" STACK_GUARD_SETUP VOID __stack_chk_fail(VOID) { ReportStackFault(__builtin_return_address(0)); }
#endif
