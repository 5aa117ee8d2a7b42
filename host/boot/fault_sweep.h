// The fault sweep: boot a board once cleanly, then once more for every service call that
// boot made, with that one call failing, and check that every boot still ends soundly and
// that each driver handled its failure the way its design says.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../board/board_config.h"
#include "../loader/image_cache.h"
#include "fault_expectations.h"

namespace boardsim {

// One service call of the clean boot, failed on its own in a boot of its own.
struct SweptCall {
  std::string service;
  uint32_t number = 0;  // the call's number within its boot (the same in every boot of a reset)
  std::string driver;   // the image that made it; "" for the platform
  uint32_t ordinal = 0; // which call of this service by this driver in its boot
  bool checked = false; // the expectation table says what the driver must do
};

struct SweepFinding {
  SweptCall call;       // number 0: the clean boot itself
  std::string kind;     // an emulator fault kind, "driver-status", "missing-message", "noisy", ...
  std::string detail;
};

struct SweepResult {
  std::vector<SweptCall> calls;
  std::vector<SweepFinding> findings;
  // Findings by the driver that made the failed call ("" for the clean boot).
  std::map<std::string, size_t> FindingsByDriver() const;
  size_t Checked() const;
};

// Drivers are held against `expectations`; a call without a row there is still checked for
// everything the emulator catches.
// `progress`, when given, hears (boots done, boots in all) after each boot.
SweepResult RunFaultSweep(const BoardConfig &board, ImageCache &cache,
                          FaultExpectations expectations = DriverFaultExpectations(),
                          const std::function<void(size_t, size_t)> &progress = {});

}  // namespace boardsim
