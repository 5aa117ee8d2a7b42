// The target description a debugger reads (qXfer:features:read:target.xml): the
// architecture and its registers, from the register layout.
#pragma once

#include <string>

#include "register_layout.h"

namespace boardsim::debugger {

std::string TargetDescription(const RegisterLayout &layout);

}  // namespace boardsim::debugger
