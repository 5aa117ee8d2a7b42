// "1 boot", "3 boots": a number with its noun, as every report and message writes it.
#pragma once

#include <cstddef>
#include <string>

namespace boardsim {

inline std::string Count(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace boardsim
