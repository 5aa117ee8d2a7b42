// The logout report: a library clean-up step that writes the informational record
// "BIOS, Logout success." into the BMC event log.
//
// It belongs in the library clean-up list (the destructors of gModule) of the setup-page
// driver, as the step right after the main-formset clean-up step, so that it runs when the
// image is unloaded and when its entry point fails after the start-up steps:
//
//   static const LIBRARY_STEP mDestructors[] = {
//       BASE_STEP(<the main-formset clean-up step>),
//       BASE_STEP(LogoutReportLibDestructor),
//   };
//   const MODULE_DESCRIPTOR gModule = {mConstructors, ..., <entry>, <unload>,
//                                      mDestructors, ARRAY_SIZE(mDestructors)};
//
// with bmc_event in the image's firmware_driver LIBRARIES. It uses gBS and gRT, which the
// image's start-up steps have set. SataPortPageDxe's module file is the example.
#pragma once

#include <uefi/base.h>

// Sends the logout record; always RETURN_SUCCESS, since reporting never fails its caller.
RETURN_STATUS EFIAPI LogoutReportLibDestructor(VOID);
