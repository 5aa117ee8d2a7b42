// How long a whole emulated boot of the default board takes: dispatch of every image,
// setup, ReadyToBoot, unloads and the report data, with the images already in memory.
#include <benchmark/benchmark.h>

#include "board/board_reader.h"
#include "boot/boot_session.h"

namespace {

void BootDefaultBoard(benchmark::State &state, boardsim::TraceKinds record,
                      boardsim::ImageKind kind = boardsim::ImageKind::kHost) {
  boardsim::BoardConfig board;
  boardsim::BoardError error;
  if (!boardsim::ParseBoardText(boardsim::DefaultBoardText(), "<default board>", board, error)) {
    state.SkipWithError(error.text().c_str());
    return;
  }
  boardsim::ImageCache cache(kind == boardsim::ImageKind::kHost ? std::string(BOARDSIM_BENCH_IMAGE_DIR)
                                                                 : boardsim::ImageCache::DefaultDirectory(kind),
                             kind);
  std::vector<std::string> order = board.boot.order;
  if (std::vector<std::string> missing = cache.MissingFiles(order); !missing.empty()) {
    state.SkipWithError(("no image " + missing.front()).c_str());
    return;
  }
  uint64_t instructions = 0;
  for (auto _ : state) {
    boardsim::BootReport report = boardsim::RunBoard(board, cache, record);
    for (const auto &driver : report.drivers) {
      instructions += driver.figures.entryInstructions + driver.figures.notifyInstructions +
                      driver.figures.callbackInstructions;
    }
    benchmark::DoNotOptimize(report);
  }
  // Guest instructions per second of the whole boot (service work included in the time).
  if (kind != boardsim::ImageKind::kHost) {
    state.counters["guest_instructions"] =
        benchmark::Counter(double(instructions) / double(state.iterations()));
    state.counters["guest_instructions_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
  }
}

// As `boardsim boot` runs it when no trace is asked for.
void DefaultBoardBoot(benchmark::State &state) { BootDefaultBoard(state, boardsim::TraceKinds::None()); }
BENCHMARK(DefaultBoardBoot)->Unit(benchmark::kMicrosecond);

// As `boardsim boot --trace mmio,bs,bmc,pool` runs it, and as the tests do: every event kept.
void DefaultBoardBootTracingAll(benchmark::State &state) { BootDefaultBoard(state, boardsim::TraceKinds::All()); }
BENCHMARK(DefaultBoardBootTracingAll)->Unit(benchmark::kMicrosecond);

// The shipped images on the CPU emulator, warm: the code translated in the first boot is kept,
// and each boot restores only the images' data, as the host images do.
void DefaultBoardBootAarch64Image(benchmark::State &state) {
  BootDefaultBoard(state, boardsim::TraceKinds::None(), boardsim::ImageKind::kAarch64);
}
BENCHMARK(DefaultBoardBootAarch64Image)->Unit(benchmark::kMicrosecond);

void DefaultBoardBootX64Image(benchmark::State &state) {
  BootDefaultBoard(state, boardsim::TraceKinds::None(), boardsim::ImageKind::kX64);
}
BENCHMARK(DefaultBoardBootX64Image)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
