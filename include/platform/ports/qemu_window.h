// The layout both QEMU ports share. A QEMU machine has no platform information block, CPLD,
// GPIO or marker words, so the QEMU platform driver reserves a window of RAM at a fixed
// address (QEMU_PLATFORM_WINDOW_BASE, set by the port) and fills it from the scenario before
// our drivers load. Inside the window the block keeps the real board's offsets, so a dump of
// the window reads like a dump of the real block.
#pragma once

#include <uefi/base.h>

#define QEMU_PLATFORM_WINDOW_SIZE 0x4000ULL
#define QEMU_PLATFORM_WINDOW_PAGES 4

#define QEMU_WINDOW(Offset) (QEMU_PLATFORM_WINDOW_BASE + (Offset))

// Platform information block.
#define PLATFORM_CHIP_VARIANT QEMU_WINDOW(0x2ECULL)
#define PLATFORM_SOCKET_HINT QEMU_WINDOW(0x310ULL)
#define PLATFORM_CONSOLE_OUTPUT_SWITCH QEMU_WINDOW(0x388ULL)
#define PLATFORM_BOARD_SIGNATURE QEMU_WINDOW(0x428ULL)
#define PLATFORM_BOARD_TYPE QEMU_WINDOW(0x4DCULL)
#define PLATFORM_CONSOLE_BAUD_CODE QEMU_WINDOW(0x724ULL)
#define PLATFORM_CONSOLE_DATA_BITS QEMU_WINDOW(0x725ULL)
#define PLATFORM_CONSOLE_PARITY QEMU_WINDOW(0x726ULL)
#define PLATFORM_CONSOLE_STOP_BITS QEMU_WINDOW(0x727ULL)
#define PLATFORM_CONSOLE_SETTINGS_MARKER QEMU_WINDOW(0x72BULL)
#define PLATFORM_ADDRESS_WIDTH_40BIT_MARKER QEMU_WINDOW(0xE8CULL)
#define PLATFORM_SOCKET_COUNT QEMU_WINDOW(0x1170ULL)
#define PLATFORM_FOUR_CHANNEL_FLAG QEMU_WINDOW(0x12C4ULL)

#define BOARD_SIGNATURE_VALUE 0x3B3B3B3Bu
#define CONSOLE_SETTINGS_ABSENT 0xFF

// CPLD byte registers: base plus register number (at most 0xFF).
#define CPLD_BASE QEMU_WINDOW(0x2000ULL)

// GPIO set-up registers and boot-marker words, plain words in the window.
#define GPIO_CONTROL_WORD QEMU_WINDOW(0x2104ULL)
#define GPIO_DIRECTION_WORD QEMU_WINDOW(0x2204ULL)
#define BOOT_MARKER_WORD_PRIMARY QEMU_WINDOW(0x2300ULL)
#define BOOT_MARKER_WORD_SECONDARY QEMU_WINDOW(0x2400ULL)

// Dynamic PCD token numbers our QEMU platform driver's PCD service answers. They lie far above
// the firmware's own tokens, which the service passes on to the firmware's PCD database, and
// differ from the real board's: a driver that hard-codes a token fails under QEMU.
#define QEMU_PCD_TOKEN_BASE 0x7E000000u
#define PCD_TOKEN_PcdDhcp6DuidType (QEMU_PCD_TOKEN_BASE + 1)
#define PCD_TOKEN_PcdDhcpRetryCount (QEMU_PCD_TOKEN_BASE + 2)
#define PCD_TOKEN_PcdOemBootFlag (QEMU_PCD_TOKEN_BASE + 3)
#define PCD_TOKEN_PcdFirstLoginWarningEnable (QEMU_PCD_TOKEN_BASE + 4)
