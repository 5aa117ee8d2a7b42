// Misbehaves in the way the word at MISBEHAVE_COMMAND_WORD asks for.
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/serial_port_lib.h>
#include <uefi_kit/services.h>
#include <uefi_kit/stack_guard.h>

#include "misbehave.h"

const CHAR8 *const gEfiCallerBaseName = "MisbehaveDxe";

// Set by the two cases that create an event; only the case that tests for a failed creation closes
// it again.
static EFI_EVENT mEvent;
// Lives in the image's own data, so an interface pointing here is valid only while the image stays
// loaded.
static UINT64 mOwnInterface;
static EFI_GUID mMisbehaveProtocolGuid = {0x6d1f0b52, 0x0c7e, 0x4f43, {0x9a, 0x51, 0x2e, 0x83, 0x4b, 0x17, 0x60, 0xd9}};

// Empty, but needed: an event of type EVT_NOTIFY_SIGNAL must have a notify function.
static VOID EFIAPI OnReadyToBoot(EFI_EVENT Event, VOID *Context) {}

static EFI_STATUS EFIAPI MisbehaveEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  switch (MmioRead32(MISBEHAVE_COMMAND_WORD)) {
  case MisbehaveStackGuard:
    // No break follows, so a return from this call would run on into the double free.
    __stack_chk_fail();
  case MisbehaveDoubleFree: {
    VOID *Buffer = AllocatePool(16);
    FreePool(Buffer);
    FreePool(Buffer);
    return EFI_SUCCESS;
  }
  case MisbehaveLeakAndFail:
    // The pointer is dropped at once, so nothing can free these 24 bytes later.
    AllocatePool(24);
    return EFI_DEVICE_ERROR;
  case MisbehaveStayForReadyToBoot: {
    EFI_GUID ReadyToBoot = EFI_EVENT_GROUP_READY_TO_BOOT;
    return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnReadyToBoot, NULL, &ReadyToBoot, &mEvent);
  }
  case MisbehaveLeakWhenEventFails: {
    VOID *Buffer = AllocatePool(32);
    if (Buffer == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    EFI_GUID ReadyToBoot = EFI_EVENT_GROUP_READY_TO_BOOT;
    EFI_STATUS Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnReadyToBoot, NULL, &ReadyToBoot, &mEvent);
    if (EFI_ERROR(Status)) {
      // Leaves without FreePool on purpose: this path is the leak of 32 bytes, while the path
      // below gives back both the event and the block.
      return Status;
    }
    gBS->CloseEvent(mEvent);
    FreePool(Buffer);
    return EFI_SUCCESS;
  }
  case MisbehaveFreeInstalledInterface: {
    VOID *Interface = AllocatePool(16);
    EFI_HANDLE Handle = NULL;
    // The protocol database stores the pointer, not a copy, so after the free below it still
    // refers to the released block.
    gBS->InstallProtocolInterface(&Handle, &mMisbehaveProtocolGuid, EFI_NATIVE_INTERFACE, Interface);
    FreePool(Interface);
    return EFI_SUCCESS;
  }
  case MisbehaveFailWithOwnInterface: {
    EFI_HANDLE Handle = NULL;
    gBS->InstallProtocolInterface(&Handle, &mMisbehaveProtocolGuid, EFI_NATIVE_INTERFACE, &mOwnInterface);
    return EFI_DEVICE_ERROR;
  }
  case MisbehaveReturnAtRaisedTpl:
    // The previous level that RaiseTPL returns is dropped, so the caller gets control back at
    // TPL_NOTIFY.
    gBS->RaiseTPL(TPL_NOTIFY);
    return EFI_SUCCESS;
  case MisbehaveUnansweredRead:
    (VOID) MmioRead32(0xDEAD0000);
    return EFI_SUCCESS;
  default:
    return EFI_SUCCESS;
  }
}

// Leaves its event behind on purpose.
static EFI_STATUS EFIAPI MisbehaveUnload(EFI_HANDLE ImageHandle) { return EFI_SUCCESS; }

static const LIBRARY_STEP mConstructors[] = {
    BASE_STEP(SerialPortInitialize),
    DXE_STEP(UefiBootServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), MisbehaveEntryPoint, MisbehaveUnload, NULL, 0,
};
