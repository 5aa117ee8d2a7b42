// The shell's command line of an application, from its loaded-image load options.
#pragma once

#include <uefi/uefi.h>

// Copies the first argument after the program name into ARGUMENT (at most CAPACITY - 1
// characters, NUL-terminated). FALSE when there is none.
BOOLEAN FirstArgument(EFI_HANDLE ImageHandle, CHAR16 *Argument, UINTN Capacity);
