// A board that is clean on its own but whose test driver keeps a pool block when CreateEventEx
// fails: a sweep finds one leak, on one call.
#pragma once

#include "misbehave.h"
#include "scenario.h"

namespace boardsim::testing {

inline BoardConfig LeakyBoard() {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n");
  board.memory_words[MISBEHAVE_COMMAND_WORD] = MisbehaveLeakWhenEventFails;
  board.boot.order.insert(board.boot.order.begin(), "MisbehaveDxe");
  return board;
}

}  // namespace boardsim::testing
