// Real-hardware form of the MMIO accessors: one volatile access of the given width.
#ifndef UEFI_HOST_IMAGE
#include <uefi_kit/io_lib.h>

// The volatile access keeps the compiler from dropping, merging or caching the load, so each call
// really touches the device. Address must be aligned for T.
template <typename T> static inline T Read(UINTN Address) { return *(volatile T *)Address; }
template <typename T> static inline T Write(UINTN Address, T Value) {
  *(volatile T *)Address = Value;
  // Hands back the argument without reading the register again, since a device read may have side
  // effects or return something else.
  return Value;
}

UINT8 EFIAPI MmioRead8(UINTN Address) { return Read<UINT8>(Address); }
UINT16 EFIAPI MmioRead16(UINTN Address) { return Read<UINT16>(Address); }
UINT32 EFIAPI MmioRead32(UINTN Address) { return Read<UINT32>(Address); }
UINT64 EFIAPI MmioRead64(UINTN Address) { return Read<UINT64>(Address); }
UINT8 EFIAPI MmioWrite8(UINTN Address, UINT8 Value) { return Write(Address, Value); }
UINT16 EFIAPI MmioWrite16(UINTN Address, UINT16 Value) { return Write(Address, Value); }
UINT32 EFIAPI MmioWrite32(UINTN Address, UINT32 Value) { return Write(Address, Value); }
UINT64 EFIAPI MmioWrite64(UINTN Address, UINT64 Value) { return Write(Address, Value); }
#endif
