#include <uefi_kit/cpu_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/stack_guard.h>

// Non-zero from the start, so that functions running before the guard is chosen are still
// checked against something.
UINTN __stack_chk_guard = (UINTN)0x5AFE6D2C47A1B3E9ULL;

STACK_GUARD_SETUP VOID InitializeStackGuard(VOID) {
  // Mix the varying counter so that neighbouring boots do not get neighbouring guards, and
  // keep a zero byte out of the lowest position so string overruns cannot forge it.
  UINT64 Value = CpuEntropy() * 0x9E3779B97F4A7C15ULL;
  Value ^= Value >> 29;
  __stack_chk_guard = (UINTN)(Value | 0xFF);
}

extern "C" STACK_GUARD_SETUP VOID __stack_chk_fail(VOID) {
  DEBUG((DEBUG_ERROR, "STACK FAULT: Buffer Overflow %llx.\n", (UINT64)(UINTN)__builtin_return_address(0)));
  CpuDeadLoopWithPause();
}
