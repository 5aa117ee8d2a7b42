/*
 * Turns one disk's controller channel and IDENTIFY data into text on the page. UpdateSataSetupInfo
 * asks the disk for its channel and then its IDENTIFY block, maps the channel to a page line by
 * board, and hands the data and line to the name and capacity writers. If either query fails, it
 * returns before writing, so the lines keep their current text.
 */
#include <platform_support/board_id.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>

#include "sata_port_page.h"

// Boards whose port wiring differs from the IdeChannel the controller reports.
#define BOARD_TYPE_SINGLE_PORT 0x21
#define BOARD_TYPE_CROSSED_A 0x50
#define BOARD_TYPE_CROSSED_B 0x51

static UINT32 NegatePort(UINT32 PortIndex) { return PortIndex == 0 ? 1 : 0; }

// The page line (0 or 1; anything else is on no line) for a disk on IdeChannel.
static UINT32 SataPortIndex(UINT32 IdeChannel) {
  UINT32 PortIndex = IdeChannel;
  if (!IsBoardSignaturePresent()) {
    PortIndex = NegatePort(PortIndex);
    UINT8 BoardType = GetBoardType();
    if (BoardType == BOARD_TYPE_CROSSED_A || BoardType == BOARD_TYPE_CROSSED_B) {
      PortIndex = NegatePort(PortIndex);
    }
  }
  if (GetBoardType() == BOARD_TYPE_SINGLE_PORT) {
    PortIndex = 0;
  }
  return PortIndex;
}

VOID UpdateSataSetupInfo(EFI_DISK_INFO_PROTOCOL *DiskInfo) {
  UINT32 IdeChannel = 0;
  UINT32 IdeDevice = 0;
  EFI_STATUS Status = DiskInfo->WhichIde(DiskInfo, &IdeChannel, &IdeDevice);
  if (EFI_ERROR(Status)) {
    return;
  }
  DEBUG((DEBUG_ERROR, "[%a][%d]IdeChannel:%d\n", __func__, __LINE__, IdeChannel));

  ATA_IDENTIFY_DATA IdentifyData;
  ZeroMem(&IdentifyData, sizeof(IdentifyData));
  UINT32 IdentifySize = sizeof(IdentifyData);
  Status = DiskInfo->Identify(DiskInfo, &IdentifyData, &IdentifySize);
  if (EFI_ERROR(Status)) {
    return;
  }

  UINT32 PortIndex = SataPortIndex(IdeChannel);
  UpdateSataName(&IdentifyData, PortIndex);
  UpdateSataVolume(&IdentifyData, PortIndex);
}
