// How many CPU sockets the platform has: recorded by earlier firmware, hinted, or known from
// the board type, in that order of preference.
#include "address_width_check.h"

#include <platform/board_port.h>
#include <platform_support/board_id.h>
#include <uefi_kit/io_lib.h>

#define SOCKET_HINT_ONE 0x55
#define SOCKET_HINT_TWO 0xAA

static BOOLEAN IsOneSocketBoardType(UINT8 BoardType) {
  switch (BoardType) {
  case 0x11: case 0x12: case 0x13: case 0x37: case 0x39:
    return TRUE;
  default:
    return FALSE;
  }
}

UINT8 EFIAPI GetSocketCount(VOID) {
  UINT32 Recorded = MmioRead32(PLATFORM_SOCKET_COUNT);
  if (Recorded != 0) {
    return Recorded == 1 ? 1 : 2;
  }
  UINT8 Hint = MmioRead8(PLATFORM_SOCKET_HINT);
  if (Hint == SOCKET_HINT_ONE) {
    return 1;
  }
  if (Hint == SOCKET_HINT_TWO) {
    return 2;
  }
  return IsOneSocketBoardType(GetBoardType()) ? 1 : 2;
}
