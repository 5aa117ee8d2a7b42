// The names of the services the emulator counts calls of: what fault injection ([fail] and
// --fail) may name. Names are matched as written, case included.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace boardsim {

std::span<const std::string_view> KnownServiceNames();
bool IsKnownServiceName(std::string_view name);
// The known name closest to `name` (letters compared without case), or "" when none is close.
std::string NearestServiceName(std::string_view name);
// "no service "X" is known to the emulator; did you mean Y?"
std::string UnknownServiceText(std::string_view name);

}  // namespace boardsim
