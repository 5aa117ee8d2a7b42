// What a shipped image cost on the CPU emulator in one boot: the instructions it executed in
// its entry point, its event notify functions and the calls the platform made into it (unload
// included), and the deepest the firmware stack went in any of them.
#pragma once

#include <cstdint>

namespace boardsim {

struct GuestFigures {
  uint64_t entryInstructions = 0;
  uint64_t notifyInstructions = 0;
  uint64_t callbackInstructions = 0;
  uint64_t stackBytes = 0;
};

}  // namespace boardsim
