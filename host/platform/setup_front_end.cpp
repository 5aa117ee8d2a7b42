#include "setup_front_end.h"

#include <platform/setup_formset.h>

#include "../core/machine.h"

namespace boardsim {

void EnterSetup(Machine &machine) {
  EFI_GUID trigger = SETUP_FORMSET_TRIGGER_PROTOCOL_GUID;
  EFI_HANDLE handle = nullptr;
  machine.handles.Install(&handle, trigger, nullptr);
}

}  // namespace boardsim
