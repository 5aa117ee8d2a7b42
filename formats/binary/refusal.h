// How a reader refuses: it sets ERROR to one line saying what is wrong and returns the empty
// result of a function that returns an optional (Refuse) or a bool (Fail).
#pragma once

#include <optional>
#include <string>

namespace binary {

inline std::nullopt_t Refuse(std::string &error, std::string why) {
  error = std::move(why);
  return std::nullopt;
}
inline bool Fail(std::string &error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace binary
