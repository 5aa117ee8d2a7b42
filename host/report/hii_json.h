// The "hii" section of the JSON report: each package list with its strings per language.
#pragma once

#include <nlohmann/json.hpp>

#include "../hii/hii_snapshot.h"

namespace boardsim {

nlohmann::ordered_json HiiJson(const HiiSnapshot &snapshot);

}  // namespace boardsim
