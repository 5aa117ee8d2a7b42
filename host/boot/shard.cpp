/*
 * Parses into a local Shard and copies it out only once both numbers pass, so a failed parse
 * leaves the caller's value alone.
 */
#include "shard.h"

#include <charconv>

namespace boardsim {

bool ParseShard(std::string_view text, Shard &shard, std::string &error) {
  auto number = [](std::string_view digits, unsigned &value) {
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check is what
    // rejects "1/4x" and "1/4/2".
    return !digits.empty() && problem == std::errc() && end == digits.data() + digits.size();
  };
  size_t slash = text.find('/');
  Shard parsed;
  if (slash == std::string_view::npos || !number(text.substr(0, slash), parsed.index) ||
      !number(text.substr(slash + 1), parsed.count) || parsed.count == 0 || parsed.count > Shard::kMostParts ||
      parsed.index == 0 || parsed.index > parsed.count) {
    error = "takes I/N, part I of N counted from 1 (1/4 ... 4/4), N at most " + std::to_string(Shard::kMostParts) +
            ", not '" + std::string(text) + "'";
    return false;
  }
  shard = parsed;
  return true;
}

}  // namespace boardsim
