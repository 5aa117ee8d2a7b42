/*
 * Walks the device path in a loaded image's FilePath until a node settles where the image came
 * from. For a firmware file node, LoadedImageName has VolumeFileName ask the volume for the file's
 * user interface section; for a file path node, FileNodeName cuts the folders off. Both pass their
 * text to CopyName, which bounds and terminates it.
 */
#include "image_name.h"

#include <uefi/protocols/device_path.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PIWG_FW_FILE_DP 0x06  // the node holds the firmware file's name GUID
#define EFI_SECTION_USER_INTERFACE 0x15

// The firmware volume protocol (PI, "EFI_FIRMWARE_VOLUME2_PROTOCOL") up to ReadSection.
#define EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID \
  { 0x220e73b6, 0x6bdb, 0x4413, { 0x84, 0x05, 0xb9, 0x74, 0xb1, 0x08, 0x61, 0x9a } }

typedef struct FIRMWARE_VOLUME2 FIRMWARE_VOLUME2;
// The untyped members only keep ReadSection at its place in the table, so their number and order
// must not change.
struct FIRMWARE_VOLUME2 {
  VOID *GetVolumeAttributes;
  VOID *SetVolumeAttributes;
  VOID *ReadFile;
  EFI_STATUS(EFIAPI *ReadSection)(const FIRMWARE_VOLUME2 *This, const EFI_GUID *NameGuid, UINT8 SectionType,
                                  UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                                  UINT32 *AuthenticationStatus);
};

// Stops at Chars, at a NUL or one short of Capacity, whichever comes first. Capacity must be at
// least 1, as the terminator is written even for empty text. With Capacity 4, "Shell" becomes
// "She".
static VOID CopyName(CHAR16 *Name, UINTN Capacity, const CHAR16 *Text, UINTN Chars) {
  UINTN Length = 0;
  for (; Length < Chars && Text[Length] != 0 && Length + 1 < Capacity; Length++) {
    Name[Length] = Text[Length];
  }
  Name[Length] = 0;
}

static VOID VolumeFileName(EFI_HANDLE Volume, const EFI_GUID *File, CHAR16 *Name, UINTN Capacity) {
  EFI_GUID Guid = EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID;
  FIRMWARE_VOLUME2 *Fv = NULL;
  // NULL makes ReadSection allocate the buffer, which is why it is freed below.
  VOID *Section = NULL;
  UINTN Size = 0;
  UINT32 Authentication = 0;
  if (EFI_ERROR(gBS->HandleProtocol(Volume, &Guid, (VOID **)&Fv)) ||
      EFI_ERROR(Fv->ReadSection(Fv, File, EFI_SECTION_USER_INTERFACE, 0, &Section, &Size, &Authentication))) {
    return;
  }
  CopyName(Name, Capacity, (const CHAR16 *)Section, Size / sizeof(CHAR16));
  FreePool(Section);
}

// The last component of a file path node, without its folders.
static VOID FileNodeName(const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Length, CHAR16 *Name, UINTN Capacity) {
  const CHAR16 *Path = (const CHAR16 *)(Node + 1);
  // Length includes the 4-byte node header: a Length of 24 leaves 10 characters.
  UINTN Chars = (Length - sizeof(*Node)) / sizeof(CHAR16);
  UINTN Start = 0;
  for (UINTN Index = 0; Index < Chars && Path[Index] != 0; Index++) {
    if (Path[Index] == u'\\') {
      Start = Index + 1;
    }
  }
  CopyName(Name, Capacity, Path + Start, Chars - Start);
}

IMAGE_ORIGIN LoadedImageName(const EFI_LOADED_IMAGE_PROTOCOL *Image, CHAR16 *Name, UINTN Capacity) {
  Name[0] = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Image->FilePath; Node != NULL && Node->Type != END_DEVICE_PATH_TYPE;) {
    UINTN Length = Node->Length[0] | (Node->Length[1] << 8);
    // A zero length would keep the walk on the same node forever.
    if (Length < sizeof(*Node)) {
      break;
    }
    if (Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_PIWG_FW_FILE_DP && Length >= sizeof(*Node) + 16) {
      // The origin is ImageFromVolume even if the lookup fails and Name stays empty.
      VolumeFileName(Image->DeviceHandle, (const EFI_GUID *)(Node + 1), Name, Capacity);
      return ImageFromVolume;
    }
    if (Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_FILEPATH_DP) {
      FileNodeName(Node, Length, Name, Capacity);
      return ImageFromFile;
    }
    Node = (const EFI_DEVICE_PATH_PROTOCOL *)((const UINT8 *)Node + Length);
  }
  return ImageFromElsewhere;
}
