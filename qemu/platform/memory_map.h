// The memory information HOB the real board's memory initialisation leaves for DXE. QEMU's
// firmware has none, so the platform driver publishes a copy of the firmware's HOB list with
// one added: the QEMU machine's RAM as socket 0, channels 0 and 1 each with one DIMM.
#pragma once

#include <uefi/uefi.h>

// Data width the added DIMMs report: 72 bits, 64 data and 8 ECC.
#define QEMU_DIMM_DATA_WIDTH 72

EFI_STATUS PublishMemoryMapHob(VOID);
