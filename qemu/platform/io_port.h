// x86 I/O port access, for the QEMU devices that X64 reaches only through ports (KCS, fw_cfg,
// the 16550).
#pragma once

#include <uefi/uefi.h>

#if defined(__x86_64__)
static inline UINT8 In8(UINT16 Port) {
  UINT8 Value;
  __asm__ volatile("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

static inline VOID Out8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }

static inline VOID Out16(UINT16 Port, UINT16 Value) { __asm__ volatile("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
#endif
