// The platform setup's interfaces our drivers expect: the main-formset protocol with its two
// lists, and the setup-formset trigger when setup is entered.
#pragma once

#include <uefi/uefi.h>

// Installs the main-formset protocol (both lists empty) and watches for setup being entered,
// to install the trigger (when the scenario asks for it) once, at the first entry. Setup counts
// as entered at the first call of the firmware's own form browser (SendForm): the firmware's
// setup front page, after a key press at boot, or a shell tool showing a page; and when a
// scenario's shell script signals the enter-setup group (QemuEnterSetup).
EFI_STATUS InstallSetupFrontEnd(VOID);
