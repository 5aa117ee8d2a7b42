// The seam between a host image and the emulator that loads it. A host image forwards its
// hardware accesses and its halt to these hooks; the loader attaches them before the image's
// first library constructor runs. Real images do not contain this seam.
#pragma once

#include <uefi/base.h>

typedef struct {
  VOID *Context;
  UINT8 (*Read8)(VOID *Context, UINT64 Address);
  UINT16 (*Read16)(VOID *Context, UINT64 Address);
  UINT32 (*Read32)(VOID *Context, UINT64 Address);
  UINT64 (*Read64)(VOID *Context, UINT64 Address);
  VOID (*Write8)(VOID *Context, UINT64 Address, UINT8 Value);
  VOID (*Write16)(VOID *Context, UINT64 Address, UINT16 Value);
  VOID (*Write32)(VOID *Context, UINT64 Address, UINT32 Value);
  VOID (*Write64)(VOID *Context, UINT64 Address, UINT64 Value);
  // Stops the processor for good: the emulator ends the boot here and never returns.
  VOID (*Halt)(VOID *Context);
  // A value that varies from boot to boot, for the stack guard.
  UINT64 (*Entropy)(VOID *Context);
} HOST_IMAGE_HOOKS;

#define HOST_IMAGE_EXPORT extern "C" __attribute__((visibility("default")))

// Exported by every host image.
typedef VOID (*HOST_IMAGE_ATTACH)(const HOST_IMAGE_HOOKS *Hooks);
#define HOST_IMAGE_ATTACH_SYMBOL "HostImageAttach"
#define HOST_IMAGE_ENTRY_SYMBOL "_ModuleEntryPoint"

#ifdef UEFI_HOST_IMAGE
// The hooks this image was attached to, copied in by the loader: an MMIO access then loads its
// hook straight from the image's own data, with no pointer to follow first.
extern HOST_IMAGE_HOOKS gHostImageHooks;
#endif
