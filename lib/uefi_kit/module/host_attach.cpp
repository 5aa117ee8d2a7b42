// The host image's attachment point: the loader hands over the emulator's hooks here before
// anything else in the image runs.
#ifdef UEFI_HOST_IMAGE
#include <uefi_kit/host_image.h>

HOST_IMAGE_HOOKS gHostImageHooks;

HOST_IMAGE_EXPORT VOID HostImageAttach(const HOST_IMAGE_HOOKS *Hooks) { gHostImageHooks = *Hooks; }
#endif
