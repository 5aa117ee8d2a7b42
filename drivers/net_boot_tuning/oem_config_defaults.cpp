/*
 * Builds the fallback OEM configuration in the caller's buffer and, as a side effect, writes the
 * four-channel flag for the board type.
 */
#include "net_boot_tuning.h"

#include <platform/board_port.h>
#include <platform/memory_channels.h>
#include <platform_support/board_id.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/io_lib.h>

#define DEFAULT_DHCP6_DUID_TYPE 4  // DUID-UUID
#define DEFAULT_DHCP_RETRY_COUNT 0  // "no setting": the driver then uses its own default

VOID EFIAPI LoadOemConfigDefaults(UINT8 *OemConfig) {
  // Clears the full 1024 bytes, so the caller's buffer must be at least that long.
  ZeroMem(OemConfig, OEM_CONFIG_SIZE);
  OemConfig[OEM_CONFIG_DHCP6_DUID_TYPE_OFFSET] = DEFAULT_DHCP6_DUID_TYPE & 0xFF;
  OemConfig[OEM_CONFIG_DHCP6_DUID_TYPE_OFFSET + 1] = DEFAULT_DHCP6_DUID_TYPE >> 8;
  OemConfig[OEM_CONFIG_DHCP_RETRY_COUNT_OFFSET] = DEFAULT_DHCP_RETRY_COUNT;
  MmioWrite32(PLATFORM_FOUR_CHANNEL_FLAG, IsFourChannelBoardType(GetBoardType()) ? 1 : 0);
}
