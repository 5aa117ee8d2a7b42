// Real-hardware form of the processor helpers.
#ifndef UEFI_HOST_IMAGE
#include <uefi_kit/cpu_lib.h>

VOID EFIAPI CpuPause(VOID) {
#if defined(__aarch64__)
  __asm__ __volatile__("yield" ::: "memory");
#elif defined(__x86_64__)
  __asm__ __volatile__("pause" ::: "memory");
#endif
}

VOID EFIAPI CpuDeadLoopWithPause(VOID) {
  // Volatile makes each pass read the counter again; nothing ever changes it, so the loop cannot
  // end.
  volatile UINTN Counter = 0;
  while (Counter == 0) {
    CpuPause();
  }
  __builtin_unreachable();
}

UINT64 EFIAPI CpuEntropy(VOID) {
#if defined(__aarch64__)
  UINT64 Count;
  __asm__ __volatile__("mrs %0, cntvct_el0" : "=r"(Count));
  return Count;
#elif defined(__x86_64__)
  UINT32 Low, High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  // The counter arrives in two 32-bit halves, so High 1 with Low 2 gives 0x100000002.
  return ((UINT64)High << 32) | Low;
#else
  return 0;
#endif
}
#endif
