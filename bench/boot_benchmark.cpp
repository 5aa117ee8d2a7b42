// How long a whole emulated boot of the default board takes: dispatch of every image,
// setup, ReadyToBoot, unloads and the report data, with the images already in memory.
#include <benchmark/benchmark.h>

#include "board/board_reader.h"
#include "boot/boot_session.h"

namespace {

void BootDefaultBoard(benchmark::State &state, boardsim::TraceKinds record) {
  boardsim::BoardConfig board;
  boardsim::BoardError error;
  if (!boardsim::ParseBoardText(boardsim::DefaultBoardText(), "<default board>", board, error)) {
    state.SkipWithError(error.text().c_str());
    return;
  }
  boardsim::ImageCache cache(BOARDSIM_BENCH_IMAGE_DIR);
  for (auto _ : state) {
    boardsim::BootReport report = boardsim::RunBoard(board, cache, record);
    benchmark::DoNotOptimize(report);
  }
}

// As `boardsim boot` runs it when no trace is asked for.
void DefaultBoardBoot(benchmark::State &state) { BootDefaultBoard(state, boardsim::TraceKinds::None()); }
BENCHMARK(DefaultBoardBoot)->Unit(benchmark::kMicrosecond);

// As `boardsim boot --trace mmio,bs,bmc,pool` runs it, and as the tests do: every event kept.
void DefaultBoardBootTracingAll(benchmark::State &state) { BootDefaultBoard(state, boardsim::TraceKinds::All()); }
BENCHMARK(DefaultBoardBootTracingAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
