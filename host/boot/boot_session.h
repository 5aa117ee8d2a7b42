// Runs a board's whole boot life: dispatch in the board's order, setup, ReadyToBoot, the
// unload requests, and each reset followed by another boot.
#pragma once

#include "../board/board_config.h"
#include "../core/trace.h"
#include "../loader/image_cache.h"
#include "boot_report.h"

namespace boardsim {

// `record` is what the report's traces hold; every kind unless the caller says otherwise.
BootReport RunBoard(const BoardConfig &board, ImageCache &cache, TraceKinds record = TraceKinds::All());

}  // namespace boardsim
