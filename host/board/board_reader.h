// Reading board files. A board file is refused as a whole, with the file, line and key of the
// first fault; nothing half-read ever reaches the emulator.
#pragma once

#include <string>
#include <string_view>

#include "board_config.h"

namespace boardsim {

struct BoardError {
  std::string file;
  int line = 0;     // 1-based; 0 when the fault is not on a line (e.g. the file cannot be read)
  std::string key;  // dotted path such as "platform.board_type" or "disk[2].model"; may be empty
  std::string message;
  bool unreadable = false;  // the file itself could not be read (missing, a folder, no permission)

  // "FILE:LINE: KEY: message", leaving out the parts that are not known.
  std::string text() const;
};

// Reads and checks a board file. On failure `out` is untouched and `error` says why.
bool ReadBoardFile(const std::string &path, BoardConfig &out, BoardError &error);

// The same for board text already in memory; `file_name` only labels errors.
bool ParseBoardText(std::string_view text, const std::string &file_name, BoardConfig &out,
                    BoardError &error);

// The built-in default board: boards/default.toml as it was at build time.
std::string DefaultBoardText();

}  // namespace boardsim
