// How messages and listings write GUIDs, offsets and sizes.
#pragma once

#include <cstddef>
#include <string>

#include "pi_layout.h"

namespace firmware_volume {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of a GUID in memory order.
std::string GuidText(const GuidBytes &guid);
// "0x1A2B": offsets and sizes in messages.
std::string HexText(size_t value);

}  // namespace firmware_volume
