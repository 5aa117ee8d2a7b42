// Board port of the real board: where its hardware sits in the physical address map and which
// token numbers its PCD database gives our settings. Included through <platform/board_port.h>.
#pragma once

#include <uefi/base.h>

// Platform information block, filled by earlier firmware.
#define PLATFORM_CONSOLE_OUTPUT_SWITCH 0x700A0F80388ULL
#define PLATFORM_BOARD_SIGNATURE 0x700A0F80428ULL
#define PLATFORM_BOARD_TYPE 0x700A0F804DCULL
#define PLATFORM_CONSOLE_BAUD_CODE 0x700A0F80724ULL
#define PLATFORM_CONSOLE_DATA_BITS 0x700A0F80725ULL
#define PLATFORM_CONSOLE_PARITY 0x700A0F80726ULL
#define PLATFORM_CONSOLE_STOP_BITS 0x700A0F80727ULL
#define PLATFORM_CONSOLE_SETTINGS_MARKER 0x700A0F8072BULL

#define BOARD_SIGNATURE_VALUE 0x3B3B3B3Bu
#define CONSOLE_SETTINGS_ABSENT 0xFF

// Console UARTs.
#define PL011_CONSOLE_BASE 0x94080000ULL
#define PL011_CONSOLE_CLOCK_HZ 200000000u
#define UART16550_CONSOLE_BASE 0x3F00002F8ULL

// CPLD byte registers: base plus register number.
#define CPLD_BASE 0x80000000ULL

// GPIO set-up registers.
#define GPIO_CONTROL_WORD 0x201120004ULL
#define GPIO_DIRECTION_WORD 0x94100004ULL

// Boot-marker words.
#define BOOT_MARKER_WORD_PRIMARY 0x204590000ULL
#define BOOT_MARKER_WORD_SECONDARY 0x2045A0000ULL

// Dynamic PCD token numbers of the platform's PCD database.
#define PCD_TOKEN_PcdDhcp6DuidType 71
#define PCD_TOKEN_PcdDhcpRetryCount 78
#define PCD_TOKEN_PcdOemBootFlag 81
#define PCD_TOKEN_PcdFirstLoginWarningEnable 82

// Further fields of the platform information block.
#define PLATFORM_CHIP_VARIANT 0x700A0F802ECULL
#define PLATFORM_SOCKET_HINT 0x700A0F80310ULL
#define PLATFORM_ADDRESS_WIDTH_40BIT_MARKER 0x700A0F80E8CULL
#define PLATFORM_SOCKET_COUNT 0x700A0F81170ULL
#define PLATFORM_FOUR_CHANNEL_FLAG 0x700A0F812C4ULL
