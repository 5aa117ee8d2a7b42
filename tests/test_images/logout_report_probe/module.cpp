// LogoutReportProbeDxe: start-up steps, entry, unload, and the clean-up list with the logout
// report as its last step, in the place the setup-page driver gives it.
#include <bmc_event/logout_report.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/timer_lib.h>

const CHAR8 *const gEfiCallerBaseName = "LogoutReportProbeDxe";

EFI_STATUS EFIAPI LogoutReportProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI LogoutReportProbeUnload(EFI_HANDLE ImageHandle);

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    BASE_STEP(TimerConstructor),
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

static const LIBRARY_STEP mDestructors[] = {
    BASE_STEP(LogoutReportLibDestructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors,           ARRAY_SIZE(mConstructors), LogoutReportProbeEntryPoint,
    LogoutReportProbeUnload, mDestructors,              ARRAY_SIZE(mDestructors),
};
