// The board matrix: one boot of a board for every board type in a range, and what each
// driver did on it, so the whole matrix of board types can be seen at a glance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../board/board_config.h"
#include "../loader/image_cache.h"
#include "shard.h"

namespace boardsim {

struct MatrixRow {
  uint8_t boardType = 0;
  std::string consoleUart;    // "16550", "pl011" or "-"
  std::string sataPage;       // "published", "idle", or the driver's outcome
  std::string modemProbe;     // "acting", "unsupported", "absent", or a status
  std::string pinDirection;
  int channelsPerSocket = 0;  // 0: nobody recorded it
  int sockets = 0;            // sockets the population check listed; 0: none listed
  size_t faults = 0;
};

// Board types first..last, within 0-255.
struct BoardTypeRange {
  unsigned first = 0;
  unsigned last = 0xFF;
  size_t size() const { return last - first + 1; }
  bool operator==(const BoardTypeRange &) const = default;
};

// "N" or "N-M", decimal or 0x hex, within 0-255. False for anything else.
bool ParseBoardTypeRange(const std::string &text, BoardTypeRange &range);

// The board as the matrix boots it on one board type: its recorded socket count and hint are
// cleared, so that the board type decides.
BoardConfig BoardOfType(const BoardConfig &board, unsigned type);

// A matrix as the command reports it: one row per board type of its part of the range.
struct MatrixRun {
  std::string board;   // the board's name
  std::string images;  // "host", "aarch64" or "x64"
  BoardTypeRange boardTypes;
  Shard shard;
  std::vector<MatrixRow> rows;  // by board type
  size_t Faults() const;
};

// Boots the board once per board type of the range that `shard` holds.
// `progress`, when given, hears (boots done, boots in all) after each boot.
std::vector<MatrixRow> RunBoardMatrix(const BoardConfig &board, ImageCache &cache, BoardTypeRange types,
                                      Shard shard = {}, const std::function<void(size_t, size_t)> &progress = {});

}  // namespace boardsim
