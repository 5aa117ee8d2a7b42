#include "qemu_platform.h"

#include "dispatch_trace.h"
#include "ipmi_transport.h"
#include "memory_map.h"
#include "password_state.h"
#include "pcd_service.h"
#include "platform_window.h"
#include "scenario_block.h"
#include "serial_line.h"
#include "setup_front_end.h"

#include <platform/ports/qemu_platform_ready.h>
#include <uefi_kit/services.h>

static EFI_STATUS Report(const CHAR8 *Step, EFI_STATUS Status) {
  SerialLine(Step);
  if (EFI_ERROR(Status)) {
    SerialLine("QemuPlatformDxe: the step above failed");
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

// The scenario's values from QEMU's fw_cfg; without the file, the built-in defaults. A file of
// another size was written for another layout: nothing of it is used and the driver stops.
static EFI_STATUS ReadScenario(VOID) {
  EFI_STATUS Status = LoadScenario();
  if (Status == EFI_NOT_FOUND) {
    SerialLine("QemuPlatformDxe: no scenario file in fw_cfg, built-in defaults");
    return EFI_SUCCESS;
  }
  return Report("QemuPlatformDxe: scenario read from fw_cfg", Status);
}

EFI_STATUS EFIAPI QemuPlatformEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = ReadScenario();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Report("QemuPlatformDxe: dispatch trace started", StartDispatchTrace());
  // Without the window every driver would read and write unowned memory: stop here.
  Status = Report("QemuPlatformDxe: platform window reserved and filled", ReservePlatformWindow());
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
  // Last: the QEMU image set's drivers wait for it at dispatch, so they find all of the above.
  EFI_GUID Ready = QEMU_PLATFORM_READY_PROTOCOL_GUID;
  Report("QemuPlatformDxe: platform ready",
         gBS->InstallProtocolInterface(&Handle, &Ready, EFI_NATIVE_INTERFACE, NULL));
  // The driver stays for the whole boot: the window, the services and their code are in use.
  return EFI_SUCCESS;
}
