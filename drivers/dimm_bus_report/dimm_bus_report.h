#pragma once

#include <platform/ipmi_interface.h>
#include <platform/memory_map_hob.h>
#include <uefi/uefi.h>

// Memory channels per socket on this board (4 or 8); records the answer in the platform
// information block's four-channel flag on every call.
UINT8 EFIAPI GetMemoryChannelCount(VOID);
// The BMC's number for a socket-local channel index.
UINT8 EFIAPI MapChannelForBmc(UINT8 Channel);

EFI_STATUS EFIAPI SendDimmWidthReport(IPMI_INTERFACE_PROTOCOL *Ipmi, const MEMORY_MAP_HOB_DATA *MemoryMap);
EFI_STATUS EFIAPI DimmBusReportEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
