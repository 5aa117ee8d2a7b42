// Host form of the MMIO accessors: every access goes to the emulator's bus.
#ifdef UEFI_HOST_IMAGE
#include <uefi_kit/host_image.h>
#include <uefi_kit/io_lib.h>

// Each accessor passes the hooks' own Context first. HostImageAttach must have filled
// gHostImageHooks before the first access; until then its zero-initialised function pointers are
// null.
UINT8 EFIAPI MmioRead8(UINTN Address) { return gHostImageHooks.Read8(gHostImageHooks.Context, Address); }
UINT16 EFIAPI MmioRead16(UINTN Address) { return gHostImageHooks.Read16(gHostImageHooks.Context, Address); }
UINT32 EFIAPI MmioRead32(UINTN Address) { return gHostImageHooks.Read32(gHostImageHooks.Context, Address); }
UINT64 EFIAPI MmioRead64(UINTN Address) { return gHostImageHooks.Read64(gHostImageHooks.Context, Address); }

UINT8 EFIAPI MmioWrite8(UINTN Address, UINT8 Value) {
  gHostImageHooks.Write8(gHostImageHooks.Context, Address, Value);
  // The caller gets its own value back, as in the hardware form, with no second trip over the bus
  // to read it.
  return Value;
}
UINT16 EFIAPI MmioWrite16(UINTN Address, UINT16 Value) {
  gHostImageHooks.Write16(gHostImageHooks.Context, Address, Value);
  return Value;
}
UINT32 EFIAPI MmioWrite32(UINTN Address, UINT32 Value) {
  gHostImageHooks.Write32(gHostImageHooks.Context, Address, Value);
  return Value;
}
UINT64 EFIAPI MmioWrite64(UINTN Address, UINT64 Value) {
  gHostImageHooks.Write64(gHostImageHooks.Context, Address, Value);
  return Value;
}
#endif
