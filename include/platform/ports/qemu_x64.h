// Board port of QEMU q35 (X64) running OVMF.
#pragma once

// 128 MiB: low RAM that OVMF leaves free (it allocates from the top of memory down). The
// scenario runner gives the machine at least 512 MiB.
#define QEMU_PLATFORM_WINDOW_BASE 0x08000000ULL

#include <platform/ports/qemu_window.h>

// QEMU's 16550 sits at I/O port 0x3F8 and belongs to OVMF's own console; the drivers reach
// their UART through MMIO only. The port therefore points the 16550 console at a register
// stand-in inside the window: the platform driver presets its line status (transmitter empty)
// and our drivers' console bytes land there harmlessly. X64 runs check HII and the BMC, not the
// console; the AArch64 port keeps the console on QEMU's real PL011.
#define UART16550_CONSOLE_BASE QEMU_WINDOW(0x3000ULL)

// No PL011 on q35; a board type that picks the PL011 would write into the window as well.
#define PL011_CONSOLE_BASE QEMU_WINDOW(0x3100ULL)
#define PL011_CONSOLE_CLOCK_HZ 24000000u
