// Memory channels per socket by board type.
#pragma once

#include <uefi/base.h>

// Boards with four memory channels per socket; every other board has eight.
static inline BOOLEAN IsFourChannelBoardType(UINT8 BoardType) {
  switch (BoardType) {
  case 0x04: case 0x06: case 0x13: case 0x37: case 0x38: case 0x39:
    return TRUE;
  default:
    return FALSE;
  }
}
