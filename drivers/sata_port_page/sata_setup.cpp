// The driver's life: the entry point arms a notification on the setup-formset trigger, each
// trigger publishes the page and fills it from the disks found then, and unload takes it all
// down again.
#include <platform_support/board_id.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

#include "main_formset/install_main_formset.h"
#include "page_packages.h"
#include "sata_guids.h"
#include "sata_port_page.h"

// The board without the onboard SATA ports: the driver stays loaded but publishes nothing.
#define SATA_PAGE_IDLE_BOARD_TYPE 5

VOID *mHandle;
EFI_HII_HANDLE mHiiHandle;
// The trigger notification, kept so that unload can close it: no trigger may reach this image
// once it is gone.
static EFI_EVENT mSetupTriggerEvent;

EFI_STATUS EFIAPI SataSetupEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (GetBoardType() == SATA_PAGE_IDLE_BOARD_TYPE) {
    return EFI_SUCCESS;
  }
  EFI_EVENT Event = NULL;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SataSetupCallback, NULL, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Registration = NULL;
  Status = gBS->RegisterProtocolNotify(&gSetupFormsetTriggerProtocolGuid, Event, &Registration);
  if (EFI_ERROR(Status)) {
    // The image is about to be unloaded: its event must not outlive it.
    gBS->CloseEvent(Event);
    return Status;
  }
  mSetupTriggerEvent = Event;
  return EFI_SUCCESS;
}

EFI_STATUS InitSataHandle(VOID) {
  mHandle = AllocateZeroPool(sizeof(UINT64));
  if (mHandle == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Allocate mHandle failed!!!\n", __func__, __LINE__));
    return EFI_OUT_OF_RESOURCES;
  }
  mHiiHandle = HiiAddPackages(&gSataSetupFormsetGuid, mHandle, SataPortPageStrings, SataPortPageForms, NULL);
  if (mHiiHandle == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Add SataInfo HiiPackages failed!!!\n", __func__, __LINE__));
    FreePool(mHandle);
    mHandle = NULL;
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Takes down the page a previous trigger published, with its device-handle block.
static VOID RemoveSataPage(VOID) {
  if (mHiiHandle != NULL) {
    HiiRemovePackages(mHiiHandle);
    mHiiHandle = NULL;
  }
  if (mHandle != NULL) {
    FreePool(mHandle);
    mHandle = NULL;
  }
}

VOID EFIAPI SataSetupCallback(EFI_EVENT Event, VOID *Context) {
  // Every trigger starts from a fresh page, so that exactly one page exists afterwards and its
  // texts describe the disks of this scan only: a disk that has gone is back to "[Not Installed]".
  RemoveSataPage();
  EFI_STATUS Status = InitSataHandle();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]InitSataHandle failed!!! Status:%r\n", __func__, __LINE__, Status));
    return;
  }

  UINTN HandleCount = 0;
  EFI_HANDLE *Handles = NULL;
  Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDiskInfoProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SataSetupCallback LocateHandleBuffer Status:%r\n", Status));
    return;
  }
  for (UINTN Index = 0; Index < HandleCount; Index++) {
    EFI_DISK_INFO_PROTOCOL *DiskInfo = NULL;
    Status = gBS->HandleProtocol(Handles[Index], &gEfiDiskInfoProtocolGuid, (VOID **)&DiskInfo);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a][%d]HandleProtocol gEfiDiskInfoProtocolGuid failed!!! Status:%r\n", __func__,
             __LINE__, Status));
      continue;
    }
    DEBUG((DEBUG_ERROR, "[%a][%d]DiskInfo->Interface:%g\n", __func__, __LINE__, &DiskInfo->Interface));
    if (!CompareGuid(&DiskInfo->Interface, &gEfiDiskInfoAhciInterfaceGuid)) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *DevicePath = NULL;
    Status = gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&DevicePath);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "[%a][%d]HandleProtocol gEfiDevicePathProtocolGuid failed!!! Status:%r\n", __func__,
             __LINE__, Status));
      continue;
    }
    if (IsSataDevicePath(DevicePath)) {
      UpdateSataSetupInfo(DiskInfo);
    }
  }
  if (Handles != NULL) {
    FreePool(Handles);
  }
}

EFI_STATUS EFIAPI SataSetupUnload(EFI_HANDLE ImageHandle) {
  if (mSetupTriggerEvent != NULL) {
    gBS->CloseEvent(mSetupTriggerEvent);
    mSetupTriggerEvent = NULL;
  }
  RemoveSataPage();
  // The library clean-up list runs next, from the image's unload glue.
  return EFI_SUCCESS;
}
