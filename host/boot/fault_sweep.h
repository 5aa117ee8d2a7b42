// The fault sweep: boot a board once cleanly, then once more for every service call that
// boot made, with that one call failing, and check that every boot still ends soundly and
// that each driver handled its failure the way its design says.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../board/board_config.h"
#include "../loader/image_cache.h"
#include "board_matrix.h"
#include "fault_expectations.h"
#include "shard.h"

namespace boardsim {

// One service call of the clean boot, failed on its own in a boot of its own.
struct SweptCall {
  std::string service;
  uint32_t number = 0;  // the call's number within its boot (the same in every boot of a reset)
  std::string driver;   // the image that made it; "" for the platform
  uint32_t ordinal = 0; // which call of this service by this driver in its boot
  bool checked = false; // the expectation table says what the driver must do
  size_t index = 0;     // its place among all the calls of the clean boot the sweep fails
};

struct SweepFinding {
  SweptCall call;       // number 0: the clean boot itself
  std::string kind;     // an emulator fault kind, "driver-status", "missing-message", "noisy", ...
  std::string detail;
};

struct SweepResult {
  std::vector<SweptCall> calls;
  std::vector<SweepFinding> findings;
  // Calls and findings by the driver that made the failed call ("" for the clean boot and the
  // platform).
  std::map<std::string, size_t> CallsByDriver() const;
  std::map<std::string, size_t> FindingsByDriver() const;
  size_t Checked() const;
};

// Drivers are held against `expectations`; a call without a row there is still checked for
// everything the emulator catches. Only the calls `shard` holds are failed (the clean boot runs
// in every part; its findings are the first part's).
// `progress`, when given, hears (boots done, boots in all) after each boot.
SweepResult RunFaultSweep(const BoardConfig &board, ImageCache &cache,
                          FaultExpectations expectations = DriverFaultExpectations(),
                          const std::function<void(size_t, size_t)> &progress = {}, Shard shard = {});

// One sweep of a run: of the board as it is, or of the board on one board type.
struct BoardSweep {
  std::optional<uint8_t> boardType;
  SweepResult result;
};

// A sweep as the command reports it: the board's own, or one per board type of a range.
struct SweepRun {
  std::string board;   // the board's name
  std::string images;  // "host", "aarch64" or "x64"
  std::optional<BoardTypeRange> boardTypes;
  Shard shard;
  std::vector<BoardSweep> sweeps;
  size_t Calls() const;
  size_t Findings() const;
  // The boots one machine makes for the whole run: a clean boot per sweep and one per call.
  size_t Boots() const { return sweeps.size() + Calls(); }
};

// One sweep of the board per board type of the range that `shard` holds, each on the board as
// the matrix boots it (BoardOfType). `progress` hears (board types done, board types in all).
std::vector<BoardSweep> RunSweepByBoardType(const BoardConfig &board, ImageCache &cache, BoardTypeRange types,
                                            Shard shard = {},
                                            const std::function<void(size_t, size_t)> &progress = {});

}  // namespace boardsim
