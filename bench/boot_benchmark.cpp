// How long a whole emulated boot of the default board takes: dispatch of every image,
// setup, ReadyToBoot, unloads and the report data, with the images already in memory.
#include <benchmark/benchmark.h>

#include <memory>

#include "board/board_reader.h"
#include "boot/board_matrix.h"
#include "boot/boot_session.h"
#include "boot/fault_sweep.h"

namespace {

// The default board and a cache of its images of KIND; false, with the benchmark skipped, when
// they cannot be had.
bool DefaultBoard(benchmark::State &state, boardsim::ImageKind kind, bool poolChecks, boardsim::BoardConfig &board,
                  std::unique_ptr<boardsim::ImageCache> &cache) {
  boardsim::BoardError error;
  if (!boardsim::ParseBoardText(boardsim::DefaultBoardText(), "<default board>", board, error)) {
    state.SkipWithError(error.text().c_str());
    return false;
  }
  cache = std::make_unique<boardsim::ImageCache>(kind == boardsim::ImageKind::kHost
                                                     ? std::string(BOARDSIM_BENCH_IMAGE_DIR)
                                                     : boardsim::ImageCache::DefaultDirectory(kind),
                                                 kind);
  cache->SetPoolChecks(poolChecks);
  if (std::vector<std::string> missing = cache->MissingFiles(board.boot.order); !missing.empty()) {
    state.SkipWithError(("no image " + missing.front()).c_str());
    return false;
  }
  return true;
}

void BootDefaultBoard(benchmark::State &state, boardsim::TraceKinds record,
                      boardsim::ImageKind kind = boardsim::ImageKind::kHost, bool poolChecks = true) {
  boardsim::BoardConfig board;
  std::unique_ptr<boardsim::ImageCache> images;
  if (!DefaultBoard(state, kind, poolChecks, board, images)) return;
  boardsim::ImageCache &cache = *images;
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

// The same without the pool checks: what checking every access a driver makes to pool costs.
void DefaultBoardBootAarch64ImageWithoutPoolChecks(benchmark::State &state) {
  BootDefaultBoard(state, boardsim::TraceKinds::None(), boardsim::ImageKind::kAarch64, false);
}
BENCHMARK(DefaultBoardBootAarch64ImageWithoutPoolChecks)->Unit(benchmark::kMicrosecond);

void DefaultBoardBootX64ImageWithoutPoolChecks(benchmark::State &state) {
  BootDefaultBoard(state, boardsim::TraceKinds::None(), boardsim::ImageKind::kX64, false);
}
BENCHMARK(DefaultBoardBootX64ImageWithoutPoolChecks)->Unit(benchmark::kMicrosecond);

// `boardsim sweep --images KIND`: the default board with every service call failed in turn.
void SweepDefaultBoard(benchmark::State &state, boardsim::ImageKind kind) {
  boardsim::BoardConfig board;
  std::unique_ptr<boardsim::ImageCache> cache;
  if (!DefaultBoard(state, kind, true, board, cache)) return;
  size_t boots = 0;
  for (auto _ : state) {
    boardsim::SweepResult result = boardsim::RunFaultSweep(board, *cache);
    boots = result.calls.size() + 1;
    benchmark::DoNotOptimize(result);
  }
  state.counters["boots"] = double(boots);
}
BENCHMARK_CAPTURE(SweepDefaultBoard, Aarch64Image, boardsim::ImageKind::kAarch64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepDefaultBoard, X64Image, boardsim::ImageKind::kX64)->Unit(benchmark::kMillisecond);

// `boardsim matrix --images KIND --board-types 0-255`: one boot per board type.
void MatrixOfBoardTypes(benchmark::State &state, boardsim::ImageKind kind) {
  boardsim::BoardConfig board;
  std::unique_ptr<boardsim::ImageCache> cache;
  if (!DefaultBoard(state, kind, true, board, cache)) return;
  for (auto _ : state) benchmark::DoNotOptimize(boardsim::RunBoardMatrix(board, *cache, {0, 255}));
}
BENCHMARK_CAPTURE(MatrixOfBoardTypes, Aarch64Image, boardsim::ImageKind::kAarch64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MatrixOfBoardTypes, X64Image, boardsim::ImageKind::kX64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
