// Board identification: the board type from the platform information block, cached per image.
#pragma once

#include <uefi/base.h>

#define BOARD_TYPE_UNIDENTIFIED 0xFF

// The board type; the raw value 0x34 reads as 1. Cached after the first identified read.
UINT8 EFIAPI GetBoardType(VOID);
// 1 when the board's console is the PL011 UART, 0 when it is the 16550-compatible one.
UINT8 EFIAPI IsPl011ConsoleBoard(VOID);
// TRUE when the board signature word holds its signature; read on every call.
BOOLEAN EFIAPI IsBoardSignaturePresent(VOID);
