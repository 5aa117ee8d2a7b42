/*
 * Sorts a sub-command's arguments into options and one board path, and loads the board that path
 * names. Errors are printed here, so a caller only has to act on false.
 */
#include "arguments.h"

#include <algorithm>
#include <iostream>

#include "board/board_reader.h"

namespace boardsim {

// ParseArguments adds an option only together with a value, so the list has a last element.
std::string Arguments::Value(const std::string &name, const std::string &fallback) const {
  auto it = options.find(name);
  return it == options.end() ? fallback : it->second.back();
}

bool ParseArguments(const std::vector<std::string> &args, const std::vector<std::string> &names, Arguments &out) {
  for (size_t i = 0; i < args.size(); i++) {
    if (!args[i].empty() && args[i][0] == '-') {
      if (std::find(names.begin(), names.end(), args[i]) == names.end()) {
        std::cerr << "boardsim: unknown option " << args[i] << "\n";
        return false;
      }
      if (i + 1 >= args.size()) {
        std::cerr << "boardsim: " << args[i] << " needs a value\n";
        return false;
      }
      // The next argument is the value whatever it looks like, so "--report -" stores "-".
      out.options[args[i]].push_back(args[i + 1]);
      i++;
    } else if (out.boardPath.empty()) {
      out.boardPath = args[i];
    } else {
      std::cerr << "boardsim: more than one board file given\n";
      return false;
    }
  }
  return true;
}

bool LoadBoard(const std::string &path, BoardConfig &board) {
  BoardError error;
  bool ok = path.empty() ? ParseBoardText(DefaultBoardText(), "<default board>", board, error)
                         : ReadBoardFile(path, board, error);
  if (!ok) std::cerr << "boardsim: " << error.text() << "\n";
  return ok;
}

}  // namespace boardsim
