// Board port of QEMU virt (AArch64) running AAVMF.
#pragma once

// RAM of virt starts at 0x40000000; 128 MiB into it is left free by the firmware, which
// allocates from the top of memory down. The scenario runner gives the machine 1 GiB.
#define QEMU_PLATFORM_WINDOW_BASE 0x48000000ULL

#include <platform/ports/qemu_window.h>

// QEMU's own PL011 with its 24 MHz reference clock: console output is real.
#define PL011_CONSOLE_BASE 0x09000000ULL
#define PL011_CONSOLE_CLOCK_HZ 24000000u

// No 16550 on virt; a board type that picks it writes into a stand-in in the window.
#define UART16550_CONSOLE_BASE QEMU_WINDOW(0x3000ULL)
