#include "qemu_platform.h"

#include "ipmi_transport.h"
#include "memory_map.h"
#include "password_state.h"
#include "pcd_service.h"
#include "platform_window.h"
#include "scenario_block.h"
#include "setup_front_end.h"
#include "text_console.h"

#include <uefi_kit/services.h>

static EFI_STATUS Report(const CHAR8 *Step, EFI_STATUS Status) {
  ConsoleLine(Step);
  if (EFI_ERROR(Status)) {
    ConsoleLine("QemuPlatformDxe: the step above failed");
  }
  return Status;
}

static IPMI_INTERFACE_PROTOCOL *ChosenTransport(VOID) {
  switch (Scenario()->IpmiTransport) {
  case QEMU_IPMI_KCS: return &gKcsIpmiTransport;
  case QEMU_IPMI_RECORDING: return &gRecordingIpmiTransport;
  default: return NULL;
  }
}

EFI_STATUS EFIAPI QemuPlatformEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // Without the window every driver would read and write unowned memory: stop here.
  EFI_STATUS Status = Report("QemuPlatformDxe: platform window reserved and filled", ReservePlatformWindow());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE Handle = ImageHandle;
  Report("QemuPlatformDxe: PCD service installed", InstallPcdService(&Handle));
  Report("QemuPlatformDxe: password state set", SetPasswordState());
  Report("QemuPlatformDxe: memory information HOB published", PublishMemoryMapHob());

  IPMI_INTERFACE_PROTOCOL *Transport = ChosenTransport();
  if (Transport != NULL) {
    EFI_GUID IpmiGuid = IPMI_INTERFACE_PROTOCOL_GUID;
    Report(Transport == &gKcsIpmiTransport ? "QemuPlatformDxe: IPMI over KCS installed"
                                           : "QemuPlatformDxe: recording IPMI installed",
           gBS->InstallProtocolInterface(&Handle, &IpmiGuid, EFI_NATIVE_INTERFACE, Transport));
  }
  Report("QemuPlatformDxe: main-formset protocol installed", InstallSetupFrontEnd());
  // The driver stays for the whole boot: the window, the services and their code are in use.
  return EFI_SUCCESS;
}
