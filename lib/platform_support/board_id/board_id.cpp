#include <platform/board_port.h>
#include <platform_support/board_id.h>
#include <uefi_kit/io_lib.h>

// This image's copy of the board type; 0xFF until a board type has been read.
static UINT8 mBoardType = BOARD_TYPE_UNIDENTIFIED;

// One board reports its type with a second code for the same board.
#define BOARD_TYPE_ALIAS 0x34
#define BOARD_TYPE_ALIAS_OF 1

UINT8 EFIAPI GetBoardType(VOID) {
  if (mBoardType != BOARD_TYPE_UNIDENTIFIED) {
    return mBoardType;
  }
  UINT8 Type = (UINT8)(MmioRead32(PLATFORM_BOARD_TYPE) & 0xFF);
  if (Type == BOARD_TYPE_ALIAS) {
    Type = BOARD_TYPE_ALIAS_OF;
  }
  mBoardType = Type;
  return Type;
}

UINT8 EFIAPI IsPl011ConsoleBoard(VOID) {
  switch (GetBoardType()) {
  case 5: case 7: case 8: case 9: case 10: case 24: case 32: case 80: case 81:
    return 1;
  default:
    return 0;
  }
}

BOOLEAN EFIAPI IsBoardSignaturePresent(VOID) {
  return MmioRead32(PLATFORM_BOARD_SIGNATURE) == BOARD_SIGNATURE_VALUE;
}
