// The BMC event log as operators read it from BMC tools: record number (hex), date, time,
// severity, text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "../platform/bmc.h"

namespace boardsim {

// One line per record; the record's final line feed is not shown, other control bytes are
// written as \xNN.
std::string SelListing(const BmcLog &log);

// The same records for scripts: number, time (ISO 8601), severity and the text as it was sent.
nlohmann::ordered_json SelJson(const BmcLog &log);

}  // namespace boardsim
