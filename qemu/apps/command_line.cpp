/*
 * Takes the first argument from an image's load options, read as CHAR16 text split at spaces.
 */
#include "command_line.h"

#include <uefi/protocols/loaded_image.h>
#include <uefi_kit/services.h>

BOOLEAN FirstArgument(EFI_HANDLE ImageHandle, CHAR16 *Argument, UINTN Capacity) {
  EFI_GUID Guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &Guid, (VOID **)&Image)) || Image->LoadOptions == NULL) {
    return FALSE;
  }
  const CHAR16 *Text = (const CHAR16 *)Image->LoadOptions;
  // The size is in bytes. Count bounds each scan, so the text need not end in a NUL.
  UINTN Count = Image->LoadOptionsSize / sizeof(CHAR16);
  UINTN At = 0;
  while (At < Count && Text[At] != 0 && Text[At] != u' ') {
    At++;  // the program name
  }
  while (At < Count && Text[At] == u' ') {
    At++;
  }
  UINTN Length = 0;
  // The + 1 keeps room for the NUL, so a longer argument is cut. Capacity must be at least 1.
  while (At < Count && Text[At] != 0 && Text[At] != u' ' && Length + 1 < Capacity) {
    Argument[Length++] = Text[At++];
  }
  Argument[Length] = 0;
  return Length > 0;
}
