// The logout report: a library clean-up step that writes the informational record
// "BIOS, Logout success." into the BMC event log.
//
// It belongs in the library clean-up list (the destructors of gModule) of the setup-page
// driver, after the main-formset clean-up step, so that it runs when the image is unloaded and
// when its entry point fails after the start-up steps:
//
//   static const LIBRARY_STEP mDestructors[] = {
//       BASE_STEP(InstallMainFormsetDestructor),
//       BASE_STEP(LogoutReportLibDestructor),
//   };
//
// and the image links bmc_event. It needs gBS and gRT, which the image's start-up steps set.
#pragma once

#include <uefi/base.h>

// Sends the logout record; always RETURN_SUCCESS, since reporting never fails its caller.
RETURN_STATUS EFIAPI LogoutReportLibDestructor(VOID);
