// The BMC event log as operators read it from BMC tools: record number (hex), date, time,
// severity, text.
#pragma once

#include <string>

#include "../platform/bmc.h"

namespace boardsim {

// One line per record; the record's final line feed is not shown, other control bytes are
// written as \xNN.
std::string SelListing(const BmcLog &log);

}  // namespace boardsim
