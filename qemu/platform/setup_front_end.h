// The platform setup's interfaces our drivers expect: the main-formset protocol with its two
// lists, and the setup-formset trigger when setup is entered.
#pragma once

#include <uefi/uefi.h>

// Installs the main-formset protocol (both lists empty) and arms the answer to the
// enter-setup group: the trigger, installed on a new handle each time setup is entered, when
// the scenario asks for it.
EFI_STATUS InstallSetupFrontEnd(VOID);
