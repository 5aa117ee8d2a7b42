// Starts a board's drivers the way the DXE dispatcher does (round after round, each once its
// dependency holds) or the way the shell's load does (one after the other, nothing evaluated).
#pragma once

#include <string>
#include <vector>

#include "../board/board_config.h"
#include "machine.h"
#include "../loader/image_cache.h"

namespace boardsim {

// One driver of the board's order, as dispatch left it.
struct DispatchedDriver {
  std::string name;
  bool present = true;      // false: no image of this name in the build
  int image = -1;           // index into the machine's images once started
  EFI_STATUS status = EFI_NOT_STARTED;
  int round = 0;            // the round that started it, from 1; 0: never started
  std::string dependency;   // the dependency in words
  std::string notDispatched;       // why it was never started; "" when it was
  std::vector<std::string> unmet;  // the terms that kept its dependency from holding
};

// Starts the drivers of `boot.order` in `machine`: in the order started, then the ones never
// started in board order. A halt ends dispatch; the drivers not reached then are left out.
// After the first round the machine installs the protocols the board held back.
std::vector<DispatchedDriver> DispatchDrivers(Machine &machine, ImageCache &cache, const BootConfig &boot);

}  // namespace boardsim
