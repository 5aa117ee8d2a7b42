// An lcov tracefile (the format of lcov's geninfo, read by lcov, genhtml and IDEs) of source
// lines: one record per source file, a DA line per line that became code.
#pragma once

#include <string>

#include "source_lines.h"

namespace boardsim::coverage {

// The tracefile of LINES under the test name TEST (letters, digits and underscores). A line
// that ran counts 1, one that did not 0: what ran is known, not how often.
std::string LcovText(const SourceLines &lines, const std::string &test);

}  // namespace boardsim::coverage
