// The MMIO windows the emulator's devices answer, which a board file's memory words may not
// overlap. The GPIO and boot-marker words are not among them: a memory word there gives the
// register its value at power-on.
#pragma once

#include <cstdint>

#include <platform/board_port.h>

namespace boardsim {

struct DeviceWindow {
  const char *name;
  uint64_t begin;
  uint64_t end;  // one past the last byte
};

inline constexpr DeviceWindow kDeviceWindows[] = {
    {"the platform information block", PLATFORM_CHIP_VARIANT, PLATFORM_FOUR_CHANNEL_FLAG + 4},
    {"the PL011 UART", PL011_CONSOLE_BASE, PL011_CONSOLE_BASE + 0x1000},
    {"the 16550 UART", UART16550_CONSOLE_BASE, UART16550_CONSOLE_BASE + 8},
    {"the CPLD", CPLD_BASE, CPLD_BASE + 0x100},
};

// The window a 32-bit word at `address` would overlap, or nullptr.
inline const DeviceWindow *WindowOverlapping(uint64_t address) {
  for (const DeviceWindow &window : kDeviceWindows) {
    if (address < window.end && address + 4 > window.begin) return &window;
  }
  return nullptr;
}

}  // namespace boardsim
