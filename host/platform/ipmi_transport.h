// IPMI_INTERFACE_PROTOCOL over the machine's BMC model, installed when the board has a BMC.
#pragma once

namespace boardsim {

class Machine;

void InstallIpmiTransport(Machine &machine);

}  // namespace boardsim
