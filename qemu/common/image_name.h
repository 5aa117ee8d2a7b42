// The name of a loaded image, for the scenario logs: the UI section of its firmware file when
// the firmware loaded it from a firmware volume (the DXE dispatcher, or the boot manager for
// the shell), else the file name it was loaded from (the shell's "load").
#pragma once

#include <uefi/protocols/loaded_image.h>

typedef enum { ImageFromVolume, ImageFromFile, ImageFromElsewhere } IMAGE_ORIGIN;

// Writes the name, NUL-terminated and cut to CAPACITY, into NAME ("" when none is known).
IMAGE_ORIGIN LoadedImageName(const EFI_LOADED_IMAGE_PROTOCOL *Image, CHAR16 *Name, UINTN Capacity);
