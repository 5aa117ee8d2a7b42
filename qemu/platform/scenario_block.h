// What a QEMU scenario says about the platform: the values earlier firmware would have left in
// the platform information block and the PCD database on the real board, and what the QEMU
// platform driver installs. The block sits in the image's data with a marker in front; the
// scenario runner finds the marker in the .efi file and overwrites the fields (all little
// endian) before it copies the image onto the scenario's disk. Keep the layout in step with
// qemu/runner/scenario_block.py.
#pragma once

#include <uefi/uefi.h>

#define QEMU_SCENARIO_MARKER "QEMU-SCENARIO-01"  // 16 bytes, no terminator in the block

#pragma pack(push, 1)
typedef struct {
  CHAR8 Marker[16];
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
  UINT8 InstallSetupTrigger;  // 1: install the setup-formset trigger
  UINT8 IpmiTransport;        // QEMU_IPMI_*
  UINT8 Pad[3];
} QEMU_SCENARIO;
#pragma pack(pop)
static_assert(sizeof(QEMU_SCENARIO) == 68, "the runner writes 68 bytes from the marker on");

#define QEMU_IPMI_NONE 0
#define QEMU_IPMI_KCS 1        // X64: QEMU's isa-ipmi-kcs at I/O 0xCA2
#define QEMU_IPMI_RECORDING 2  // prints every request on the console and answers success

// The block, as the runner left it. Read through a volatile view, so the compiler never folds
// the defaults into the code.
const volatile QEMU_SCENARIO *Scenario(VOID);
