// The board matrix: one boot of a board for every board type in a range, and what each
// driver did on it, so the whole matrix of board types can be seen at a glance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../board/board_config.h"
#include "../loader/image_cache.h"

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

// The board's recorded socket count and hint are cleared, so the board type decides.
// `progress`, when given, hears (boots done, boots in all) after each boot.
std::vector<MatrixRow> RunBoardMatrix(const BoardConfig &board, ImageCache &cache, unsigned first, unsigned last,
                                      const std::function<void(size_t, size_t)> &progress = {});

}  // namespace boardsim
