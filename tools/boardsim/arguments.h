// What every boardsim sub-command takes: options of the form --name VALUE and at most one
// board file (the built-in default board when none is given).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "board/board_config.h"

namespace boardsim {

struct Arguments {
  std::string boardPath;
  std::map<std::string, std::vector<std::string>> options;  // every value, in the order given

  bool Has(const std::string &name) const { return options.count(name) != 0; }
  // The last value given for an option, or `fallback`.
  std::string Value(const std::string &name, const std::string &fallback = "") const;
};

// Accepts only the option names listed; prints why and returns false otherwise.
bool ParseArguments(const std::vector<std::string> &args, const std::vector<std::string> &names, Arguments &out);

// Reads the board file named, or the built-in default board; prints the error and returns
// false for a board file that is refused.
bool LoadBoard(const std::string &path, BoardConfig &board);

}  // namespace boardsim
