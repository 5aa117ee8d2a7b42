// QemuUnloadImage NAME: unloads the loaded driver image named NAME (its firmware file's name, or
// its file NAME.efi), as the shell's unload command would by handle, so the scenario script
// needs no handle numbers.
#include "command_line.h"
#include "image_name.h"
#include "text_console.h"

#include <uefi/protocols/loaded_image.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuUnloadImage";

static CHAR16 Lower(CHAR16 C) { return (C >= u'A' && C <= u'Z') ? (CHAR16)(C + 32) : C; }

// Whether the image is NAME: the firmware file of that name, or a file NAME.efi (any folder,
// any letter case).
static BOOLEAN ImageNamed(const EFI_LOADED_IMAGE_PROTOCOL *Image, const CHAR16 *Name) {
  CHAR16 File[80];
  IMAGE_ORIGIN Origin = LoadedImageName(Image, File, ARRAY_SIZE(File));
  if (Origin == ImageFromElsewhere) {
    return FALSE;
  }
  UINTN At = 0;
  for (const CHAR16 *C = Name; *C != 0; C++, At++) {
    if (Lower(File[At]) != Lower(*C)) {
      return FALSE;
    }
  }
  for (const CHAR16 *C = u".efi"; Origin == ImageFromFile && *C != 0; C++, At++) {
    if (Lower(File[At]) != *C) {
      return FALSE;
    }
  }
  return File[At] == 0;
}

static EFI_STATUS EFIAPI UnloadNamedImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CHAR16 Name[64];
  if (!FirstArgument(ImageHandle, Name, ARRAY_SIZE(Name))) {
    ConsoleLine("usage: QemuUnloadImage NAME");
    return EFI_INVALID_PARAMETER;
  }
  EFI_GUID Guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &Guid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count && Status == EFI_NOT_FOUND; Index++) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (Handles[Index] != ImageHandle && !EFI_ERROR(gBS->HandleProtocol(Handles[Index], &Guid, (VOID **)&Image)) &&
        ImageNamed(Image, Name)) {
      Status = gBS->UnloadImage(Handles[Index]);
    }
  }
  FreePool(Handles);
  ConsoleWide(u"QemuUnloadImage: ");
  ConsoleWide(Name);
  ConsoleLine(Status == EFI_SUCCESS ? ": unloaded" : Status == EFI_NOT_FOUND ? ": not loaded" : ": unload refused");
  return Status;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), UnloadNamedImage, NULL, NULL, 0,
};
