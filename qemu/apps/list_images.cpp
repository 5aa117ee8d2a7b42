// QemuListImages: lists every loaded image by name, one line each, with where it came from:
// "flash" for a firmware file the firmware loaded from a volume (the DXE dispatcher, or the
// boot manager), "file" for an image loaded from a disk. A driver that failed its entry point
// was unloaded again and is missing from the list; one that is listed is running.
#include "image_name.h"
#include "text_console.h"

#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuListImages";

static EFI_STATUS EFIAPI ListImages(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID Guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &Guid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &Guid, (VOID **)&Image))) {
      continue;
    }
    CHAR16 Name[64];
    IMAGE_ORIGIN Origin = LoadedImageName(Image, Name, ARRAY_SIZE(Name));
    ConsoleWide(u"QemuListImages: ");
    ConsoleWide(Name[0] != 0 ? Name : u"(no name)");
    ConsoleLine(Origin == ImageFromVolume ? " from flash" : Origin == ImageFromFile ? " from file" : " from elsewhere");
  }
  FreePool(Handles);
  ConsoleLine("QemuListImages: end of list");
  return EFI_SUCCESS;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), ListImages, NULL, NULL, 0,
};
