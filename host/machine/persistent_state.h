// What outlives a reset of the host: the variable store (its non-volatile part survives), the
// BMC's logs, and the console transcript of every boot so far. A board's boots share one.
#pragma once

#include <string>

#include "../platform/bmc.h"
#include "../services/variables.h"

namespace boardsim {

struct PersistentState {
  VariableStore variables;
  BmcLog bmc;
  std::string console;  // every byte a UART sent, all boots in order
};

}  // namespace boardsim
