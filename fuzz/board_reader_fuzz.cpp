// The board-file reader: any text is either a board or a refusal naming what is wrong; never a
// crash, a hang or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  boardsim::BoardConfig board;
  boardsim::BoardError error;
  std::string_view text(reinterpret_cast<const char *>(data), size);
  if (!boardsim::ParseBoardText(text, "fuzz.toml", board, error)) {
    if (error.message.empty()) __builtin_trap();  // a refusal always says why
    (void)error.text();
  }
  return 0;
}
