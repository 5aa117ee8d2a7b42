// QemuUnloadImage NAME: unloads the loaded driver image whose file is NAME.efi, as the shell's
// unload command would by handle, so the scenario script needs no handle numbers.
#include "command_line.h"
#include "text_console.h"

#include <uefi/protocols/device_path.h>
#include <uefi/protocols/loaded_image.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuUnloadImage";

#define MEDIA_FILEPATH_DP 0x04

static CHAR16 Lower(CHAR16 C) { return (C >= u'A' && C <= u'Z') ? (CHAR16)(C + 32) : C; }

// Whether the file path node names NAME.efi (any folder, any letter case).
static BOOLEAN FileNodeNames(const EFI_DEVICE_PATH_PROTOCOL *Node, const CHAR16 *Name) {
  UINTN Length = Node->Length[0] | (Node->Length[1] << 8);
  const CHAR16 *Path = (const CHAR16 *)(Node + 1);
  UINTN Chars = (Length - sizeof(*Node)) / sizeof(CHAR16);
  UINTN Start = 0;
  for (UINTN Index = 0; Index < Chars && Path[Index] != 0; Index++) {
    if (Path[Index] == u'\\') {
      Start = Index + 1;
    }
  }
  const CHAR16 *Suffix = u".efi";
  UINTN At = Start;
  for (const CHAR16 *C = Name; *C != 0; C++, At++) {
    if (At >= Chars || Lower(Path[At]) != Lower(*C)) {
      return FALSE;
    }
  }
  for (const CHAR16 *C = Suffix; *C != 0; C++, At++) {
    if (At >= Chars || Lower(Path[At]) != *C) {
      return FALSE;
    }
  }
  return At == Chars || Path[At] == 0;
}

static BOOLEAN ImageNamed(EFI_LOADED_IMAGE_PROTOCOL *Image, const CHAR16 *Name) {
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Image->FilePath; Node != NULL && Node->Type != END_DEVICE_PATH_TYPE;) {
    UINTN Length = Node->Length[0] | (Node->Length[1] << 8);
    if (Length < sizeof(*Node)) {
      return FALSE;
    }
    if (Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_FILEPATH_DP && FileNodeNames(Node, Name)) {
      return TRUE;
    }
    Node = (const EFI_DEVICE_PATH_PROTOCOL *)((const UINT8 *)Node + Length);
  }
  return FALSE;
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
