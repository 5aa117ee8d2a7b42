// Host form of the processor helpers.
#ifdef UEFI_HOST_IMAGE
#include <uefi_kit/cpu_lib.h>
#include <uefi_kit/host_image.h>

VOID EFIAPI CpuPause(VOID) {}

VOID EFIAPI CpuDeadLoopWithPause(VOID) {
  gHostImageHooks.Halt(gHostImageHooks.Context);
  // Halt must not come back: control that reached this point would be undefined behaviour.
  __builtin_unreachable();
}

UINT64 EFIAPI CpuEntropy(VOID) { return gHostImageHooks.Entropy(gHostImageHooks.Context); }
#endif
