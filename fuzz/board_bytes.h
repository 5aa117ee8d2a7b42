// A board built straight from bytes, for the whole-boot fuzz target; the bytes of a board, for
// its seed corpus; and both as text. The format is described once, in board_records.h: a run of
// records, each a tag byte and the fields of its kind. A record cut short reads zeros for what is
// missing, and every field is brought into the range a board file may give, so any input is a
// board the reader could have produced. Records lay their facts over the defaults of an empty
// board file: later records win, disks and USB devices add up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_config.h"

namespace boardsim::fuzz {

BoardConfig DecodeBoard(const uint8_t *data, size_t size);

// Bytes that decode to `board`, as far as the records can say it (BoardText tells how far).
std::vector<uint8_t> EncodeBoard(const BoardConfig &board);

// What the records say of `board`: a line per record and per field, as EncodeBoard would write
// them. Two boards the fuzz target cannot tell apart have the same text.
std::string BoardText(const BoardConfig &board);

// The format as a Markdown table, one row per field: what docs/fuzzing.md shows.
std::string FormatTable();

}  // namespace boardsim::fuzz
