#include "scenario_block.h"

#include "fw_cfg.h"

// Defaults: a 16550-console board (type 1; on AArch64 a PL011 one, type 5) with its signature,
// console output on, no console settings, one socket, warning enabled, no password set, the
// transport of the architecture. Not const: it must stay in writable data of the image, never
// become an immediate.
QEMU_SCENARIO_BLOCK gQemuScenario = {
    {'Q', 'E', 'M', 'U', '-', 'S', 'C', 'E', 'N', 'A', 'R', 'I', 'O', '-', '0', '1'},
    sizeof(QEMU_SCENARIO),
    {
#if defined(BOARD_PORT_QEMU_X64)
        1,
#else
        5,  // a PL011-console board type: console output goes to QEMU's PL011
#endif
        0x3B3B3B3Bu, 1, 0xFF, 0, 8, 1, 0, 0, {0, 0, 0}, 1, 0, 0, 0, 1, 3, 0, 1, 0, 0,
#if defined(BOARD_PORT_QEMU_X64)
        QEMU_IPMI_KCS,
#else
        QEMU_IPMI_RECORDING,
#endif
        {0, 0, 0}}};

EFI_STATUS LoadScenario(VOID) {
  return FwCfgReadFile(QEMU_SCENARIO_FW_CFG_FILE, (volatile UINT8 *)&gQemuScenario.Values,
                       sizeof(gQemuScenario.Values));
}

const volatile QEMU_SCENARIO *Scenario(VOID) { return &gQemuScenario.Values; }
