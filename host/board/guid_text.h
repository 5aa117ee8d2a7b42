// GUIDs in their registry form, "dd164ffe-347a-4550-9075-2ce96f374f11".
#pragma once

#include <string>
#include <string_view>

#include "board_config.h"

namespace boardsim {

// Accepts exactly 8-4-4-4-12 hex digits, either case, without braces.
bool ParseGuid(std::string_view text, Guid &out);

// Lower-case 8-4-4-4-12 form, the inverse of ParseGuid.
std::string FormatGuid(const Guid &guid);

}  // namespace boardsim
