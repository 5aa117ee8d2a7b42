// What a QEMU scenario says about the platform: the values earlier firmware would have left in
// the platform information block and the PCD database on the real board, and what the QEMU
// platform driver installs. The scenario runner hands them to the guest as the QEMU fw_cfg file
// "opt/boardsim/scenario": the fields below, all little endian, nothing before or after. One
// image (and one patched firmware image) thus serves every scenario. The image keeps its
// defaults behind a marker, so the layout test finds them in the .efi file and holds them
// against the runner's. Keep the layout in step with qemu/runner/scenario_block.py.
#pragma once

#include <uefi/uefi.h>

#define QEMU_SCENARIO_MARKER "QEMU-SCENARIO-01"  // 16 bytes, no terminator in the block
#define QEMU_SCENARIO_FW_CFG_FILE "opt/boardsim/scenario"

#pragma pack(push, 1)
typedef struct {
  UINT32 BoardType;
  UINT32 BoardSignature;
  UINT32 ConsoleOutputSwitch;
  UINT8 ConsoleSettingsMarker;  // 0xFF: no console settings recorded
  UINT8 ConsoleBaudCode;
  UINT8 ConsoleDataBits;
  UINT8 ConsoleStopBits;
  UINT32 ChipVariant;
  UINT8 SocketHint;
  UINT8 Reserved[3];
  UINT32 SocketCount;
  UINT32 AddressWidth40BitMarker;
  UINT32 BootMarkerPrimary;
  UINT32 BootMarkerSecondary;
  UINT16 PcdDhcp6DuidType;
  UINT16 PcdDhcpRetryCount;
  UINT8 PcdOemBootFlag;
  UINT8 PcdFirstLoginWarningEnable;
  UINT8 PasswordSet;          // byte 1 of SystemUsedPw; 0xFF: leave the variable absent
  UINT8 InstallSetupTrigger;  // 1: install the setup-formset trigger at the first setup entry
  UINT8 IpmiTransport;        // QEMU_IPMI_*
  UINT8 Pad[3];
} QEMU_SCENARIO;

typedef struct {
  CHAR8 Marker[16];
  UINT32 ValuesSize;  // sizeof(QEMU_SCENARIO): the layout test compares it with the runner's
  QEMU_SCENARIO Values;
} QEMU_SCENARIO_BLOCK;
#pragma pack(pop)
static_assert(sizeof(QEMU_SCENARIO) == 52, "the runner writes a 52-byte scenario file");

#define QEMU_IPMI_NONE 0
#define QEMU_IPMI_KCS 1        // X64: QEMU's isa-ipmi-kcs at I/O 0xCA2
#define QEMU_IPMI_RECORDING 2  // prints every request on the console and answers success

// Replaces the defaults with the scenario file when QEMU was given one. EFI_NOT_FOUND: no such
// file, the defaults stay; EFI_BAD_BUFFER_SIZE: the file's size is not the layout's, nothing
// is taken from it.
EFI_STATUS LoadScenario(VOID);

// The values in use. Read through a volatile view, so the compiler never folds the defaults
// into the code.
const volatile QEMU_SCENARIO *Scenario(VOID);
