// How messages and listings write GUIDs, offsets and sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "pi_layout.h"

namespace firmware_volume {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of a GUID in memory order.
std::string GuidText(const GuidBytes &guid);
// "0x1A2B": offsets and sizes in messages.
std::string HexText(size_t value);

// A reader's refusal: sets ERROR to WHY and gives the empty result of a function that returns
// an optional (Refuse) or a bool (Fail).
inline std::nullopt_t Refuse(std::string &error, std::string why) {
  error = std::move(why);
  return std::nullopt;
}
inline bool Fail(std::string &error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace firmware_volume
