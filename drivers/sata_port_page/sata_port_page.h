// SataPortPageDxe: the "SATA Information" setup page of the two onboard SATA ports.
#pragma once

#include <uefi/ata_identify.h>
#include <uefi/hii.h>
#include <uefi/protocols/disk_info.h>
#include <uefi/uefi.h>

// Device handle the page's package list is published for: an 8-byte pool block, not a handle of
// the handle database. NULL while no page is published.
extern VOID *mHandle;
// The published package list; the port texts are written through it.
extern EFI_HII_HANDLE mHiiHandle;

EFI_STATUS EFIAPI SataSetupEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI SataSetupUnload(EFI_HANDLE ImageHandle);
VOID EFIAPI SataSetupCallback(EFI_EVENT Event, VOID *Context);
EFI_STATUS InitSataHandle(VOID);

// TRUE when some hardware node of the path is directly followed by a SATA messaging node.
BOOLEAN IsSataDevicePath(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// Writes the model name and capacity of one accepted disk on its port's lines.
VOID UpdateSataSetupInfo(EFI_DISK_INFO_PROTOCOL *DiskInfo);
VOID UpdateSataName(CONST ATA_IDENTIFY_DATA *IdentifyData, UINT32 PortIndex);
VOID UpdateSataVolume(CONST ATA_IDENTIFY_DATA *IdentifyData, UINT32 PortIndex);
// Removes the spaces before and after the text, in place.
VOID CleanSpaceChar(CHAR16 *Text);
// Writes the capacity as "<integer>.<tenth> GB" or "... TB" into VolumeString (512 bytes).
EFI_STATUS ConvertVolumeUnit(UINT32 Megabytes, CHAR16 *VolumeString);
