// The platform's setup front end: entering setup installs the setup-formset trigger on a new
// handle, which runs every notification registered for it.
#pragma once

namespace boardsim {

class HandleDatabase;

void EnterSetup(HandleDatabase &handles);

}  // namespace boardsim
