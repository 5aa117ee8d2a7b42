/*
 * Signals entry into the setup by installing a trigger protocol, with no interface behind it,
 * starting from a null handle.
 */
#include "setup_front_end.h"

#include <platform/setup_formset.h>

#include "../services/handle_database.h"


namespace boardsim {

void EnterSetup(HandleDatabase &handles) {
  EFI_GUID trigger = SETUP_FORMSET_TRIGGER_PROTOCOL_GUID;
  EFI_HANDLE handle = nullptr;
  handles.Install(&handle, trigger, nullptr);
}

}  // namespace boardsim
