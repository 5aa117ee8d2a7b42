// Sets the network boot stack's DHCP retry count and DHCPv6 DUID type from the OEM
// configuration, falling back to the platform defaults when it cannot be read.
#include "net_boot_tuning.h"

#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/pcd_lib.h>
#include <uefi_kit/services.h>

#define DEFAULT_RETRY_COUNT 4

static EFI_GUID gOemConfig1Guid = OEM_CONFIG1_GUID;

// DUID-LLT, DUID-LL and DUID-UUID; DUID-EN (2) and unassigned numbers are refused.
static BOOLEAN IsAcceptedDuidType(UINT16 Type) { return Type == 1 || Type == 3 || Type == 4; }

EFI_STATUS EFIAPI NetBootTuningEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  UINT8 OemConfig[OEM_CONFIG_SIZE];
  ZeroMem(OemConfig, sizeof(OemConfig));
  UINTN Size = sizeof(OemConfig);
  CHAR16 Name[] = u"OemConfig1";
  EFI_STATUS Status = gRT->GetVariable(Name, &gOemConfig1Guid, NULL, &Size, OemConfig);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a]Get OemConfigData1 Status %r\n", __func__, Status));
    LoadOemConfigDefaults(OemConfig);
  }

  UINT16 DuidType = (UINT16)(OemConfig[OEM_CONFIG_DHCP6_DUID_TYPE_OFFSET] |
                             (OemConfig[OEM_CONFIG_DHCP6_DUID_TYPE_OFFSET + 1] << 8));
  if (IsAcceptedDuidType(DuidType)) {
    PcdSet16S(PcdDhcp6DuidType, DuidType);
  } else {
    DEBUG((DEBUG_ERROR, "IPv6DuidType is invalid!\n"));
  }

  UINT8 RetryCount = OemConfig[OEM_CONFIG_DHCP_RETRY_COUNT_OFFSET];
  if (RetryCount >= 1 && RetryCount <= 3) {
    DEBUG((DEBUG_ERROR, "DHCP retry number = %d\n", RetryCount));
    PcdSet8S(PcdDhcpRetryCount, RetryCount);
  } else {
    DEBUG((DEBUG_ERROR, "DHCP RETRY Times Default!\n"));
    PcdSet8S(PcdDhcpRetryCount, DEFAULT_RETRY_COUNT);
  }

  DEBUG((DEBUG_ERROR, "PcdDhcp6DuidType = %d\n", PcdGet16(PcdDhcp6DuidType)));
  return EFI_SUCCESS;
}
