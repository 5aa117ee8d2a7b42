#include <uefi_kit/debug_lib.h>
#include <uefi_kit/timer_lib.h>

// The timer frequency the architecture reports; 0 means the timer is unusable.
static UINT64 TimerFrequency(VOID) {
#if defined(__aarch64__) && !defined(UEFI_HOST_IMAGE)
  UINT64 Frequency;
  __asm__ __volatile__("mrs %0, cntfrq_el0" : "=r"(Frequency));
  return Frequency;
#else
  return 1;
#endif
}

// Only an assertion checks the timer; with assertions disabled the check costs nothing.
RETURN_STATUS EFIAPI TimerConstructor(VOID) {
  ASSERT(TimerFrequency() != 0);
  return RETURN_SUCCESS;
}
