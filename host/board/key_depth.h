// toml++ limits how deeply values nest, but not how many parts a dotted key or a table header
// has; each part is a nested table, and a key of a few hundred thousand parts overflows the
// stack while the document is built or destroyed. The reader looks for such keys first.
#pragma once

#include <cstddef>
#include <string_view>

namespace boardsim::board_file {

// The 1-based line of the first key or table header with more than `maxParts` dot-separated
// parts, or 0 when there is none. Strings and comments are skipped; a float's dot counts as
// one, which stays far below any sensible limit.
int LineOfDeepKey(std::string_view text, size_t maxParts);

}  // namespace boardsim::board_file
