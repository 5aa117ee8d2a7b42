// How messages and listings write GUIDs, offsets and sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <binary/refusal.h>

#include "pi_layout.h"

namespace firmware_volume {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of a GUID in memory order.
std::string GuidText(const GuidBytes &guid);
// "0x1A2B": offsets and sizes in messages.
std::string HexText(size_t value);

// A reader's refusal (binary/refusal.h).
using binary::Fail;
using binary::Refuse;

}  // namespace firmware_volume
