// A trace of the boot for the scenario checks, on the serial port as it happens: every image
// the firmware loads from a firmware volume after this driver (the DXE dispatcher's drivers,
// the boot manager's shell), and the first USB I/O protocol (the boot manager has connected
// the USB devices). What our drivers were dispatched after is read off the order of the lines.
#pragma once

#include <uefi/uefi.h>

EFI_STATUS StartDispatchTrace(VOID);
