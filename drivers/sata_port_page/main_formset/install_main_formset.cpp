#include "install_main_formset.h"

#include <platform/setup_formset.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/list_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

static MAIN_FORMSET_PROTOCOL *mMainFormset;

EFI_STATUS EFIAPI InstallMainFormsetConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = gBS->LocateProtocol(&gMainFormsetProtocolGuid, NULL, (VOID **)&mMainFormset);
  if (EFI_ERROR(Status)) {
    mMainFormset = NULL;
    return Status;
  }
  // The platform setup is up: announce it once. This runs before any driver of this image has
  // registered for the trigger, so it publishes nothing here.
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &gSetupFormsetTriggerProtocolGuid, EFI_NATIVE_INTERFACE, NULL);
}

// The entry holds the configuration-access interface installed on its handle, whose functions
// belong to the platform's setup and outlive this image. When the uninstall fails, the entry and
// its device path stay exactly as they are, still installed and valid: a block kept is the safe
// loss, a freed one the handle database still hands out is not.
static VOID ReleaseFormsetEntry(MAIN_FORMSET_ENTRY *Entry) {
  if (Entry->DriverHandle != NULL) {
    EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(Entry->DriverHandle, &gEfiDevicePathProtocolGuid,
                                                                 Entry->DevicePath, &gEfiHiiConfigAccessProtocolGuid,
                                                                 &Entry->ConfigAccess, NULL);
    if (EFI_ERROR(Status)) {
      return;
    }
    Entry->DriverHandle = NULL;
  }
  if (Entry->DevicePath != NULL) {
    FreePool(Entry->DevicePath);
    Entry->DevicePath = NULL;
  }
  if (Entry->HiiHandle != NULL) {
    HiiRemovePackages(Entry->HiiHandle);
    Entry->HiiHandle = NULL;
  }
  RemoveEntryList(&Entry->Link);
  FreePool(Entry);
}

EFI_STATUS EFIAPI InstallMainFormsetDestructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (mMainFormset == NULL) {
    return EFI_SUCCESS;
  }
  // Each node is freed while the walk stands on it, so the next one is taken first.
  LIST_ENTRY *List = &mMainFormset->FormsetList;
  for (LIST_ENTRY *Node = GetFirstNode(List); !IsNull(List, Node);) {
    LIST_ENTRY *Next = GetNextNode(List, Node);
    ReleaseFormsetEntry(CR(Node, MAIN_FORMSET_ENTRY, Link, MAIN_FORMSET_ENTRY_SIGNATURE));
    Node = Next;
  }
  List = &mMainFormset->SecondList;
  for (LIST_ENTRY *Node = GetFirstNode(List); !IsNull(List, Node);) {
    LIST_ENTRY *Next = GetNextNode(List, Node);
    MAIN_FORMSET_SECOND_ENTRY *Entry = CR(Node, MAIN_FORMSET_SECOND_ENTRY, Link, MAIN_FORMSET_SECOND_ENTRY_SIGNATURE);
    RemoveEntryList(&Entry->Link);
    FreePool(Entry);
    Node = Next;
  }
  return EFI_SUCCESS;
}
