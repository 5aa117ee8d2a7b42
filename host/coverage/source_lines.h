// Which source lines became code, and which of them ran: what ran of each image (offsets into
// it) seen through its companion's line tables. Companions are linked at address 0, so their
// addresses are offsets into the image.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "line_table.h"
#include "range_set.h"

namespace boardsim::coverage {

// By source path, each line that became code, and whether any of its code ran.
using SourceLines = std::map<std::string, std::map<uint32_t, bool>>;

// Adds to LINES the lines of TABLE, each as run when some code it became overlaps RAN. A
// relative source path is taken from ROOT (the folder the objects were compiled in).
void AddRunLines(const LineTable &table, const RangeSet &ran, const std::string &root, SourceLines &lines);

}  // namespace boardsim::coverage
