// Every GUID this image names, its libraries' included, defined once as the image's own.
#include <platform/setup_formset.h>
#include <uefi/protocols/disk_info.h>

#include "main_formset/install_main_formset.h"
#include "sata_guids.h"

EFI_GUID gSataSetupFormsetGuid = SATA_SETUP_FORMSET_GUID;
EFI_GUID gEfiDiskInfoProtocolGuid = EFI_DISK_INFO_PROTOCOL_GUID;
EFI_GUID gEfiDiskInfoAhciInterfaceGuid = EFI_DISK_INFO_AHCI_INTERFACE_GUID;
EFI_GUID gEfiDevicePathProtocolGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID gEfiHiiConfigAccessProtocolGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
EFI_GUID gMainFormsetProtocolGuid = MAIN_FORMSET_PROTOCOL_GUID;
EFI_GUID gSetupFormsetTriggerProtocolGuid = SETUP_FORMSET_TRIGGER_PROTOCOL_GUID;
