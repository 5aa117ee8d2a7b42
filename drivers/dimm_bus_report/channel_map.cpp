// Channel numbering: the memory information HOB counts channels per socket from 0; the BMC
// numbers them after the board's wiring, which differs by board and chip variant.
#include "dimm_bus_report.h"

#include <platform/board_port.h>
#include <platform/memory_channels.h>
#include <platform_support/board_id.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/io_lib.h>

#define IDENTITY_MAP_BOARD_TYPE 0x13
#define CHIP_VARIANT_B 0x8534u

typedef struct {
  UINT8 Index;
  UINT8 BmcChannel;
} CHANNEL_MAP_ENTRY;

static const CHANNEL_MAP_ENTRY mFourChannelMap[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}};
static const CHANNEL_MAP_ENTRY mEightChannelMapA[] = {{0, 6}, {1, 2}, {2, 4}, {3, 0}, {4, 3}, {5, 7}, {6, 1}, {7, 5}};
static const CHANNEL_MAP_ENTRY mEightChannelMapB[] = {{0, 6}, {1, 4}, {2, 2}, {3, 0}, {4, 5}, {5, 7}, {6, 1}, {7, 3}};

UINT8 EFIAPI GetMemoryChannelCount(VOID) {
  BOOLEAN FourChannels = IsFourChannelBoardType(GetBoardType());
  MmioWrite32(PLATFORM_FOUR_CHANNEL_FLAG, FourChannels ? 1 : 0);
  return FourChannels ? 4 : 8;
}

UINT8 EFIAPI MapChannelForBmc(UINT8 Channel) {
  UINT8 BoardType = GetBoardType();
  if (BoardType == IDENTITY_MAP_BOARD_TYPE) {
    return Channel;
  }
  const CHANNEL_MAP_ENTRY *Map;
  if (IsFourChannelBoardType(BoardType)) {
    Map = mFourChannelMap;
  } else if (MmioRead32(PLATFORM_CHIP_VARIANT) == CHIP_VARIANT_B) {
    Map = mEightChannelMapB;
  } else {
    Map = mEightChannelMapA;
  }
  // The channel count is asked again before each comparison, as the platform code does.
  for (UINT8 Entry = 0; Entry < GetMemoryChannelCount(); Entry++) {
    if (Map[Entry].Index == Channel) {
      return Map[Entry].BmcChannel;
    }
  }
  DEBUG((DEBUG_ERROR, "Input value Ch was wrong!.\n"));
  return Channel;
}
