// What a whole emulated boot produced, for the human report, the JSON report and tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <uefi/base.h>

#include "../core/fault.h"
#include "../core/guest_figures.h"
#include "../core/status_names.h"
#include "../core/trace.h"
#include "../platform/bmc.h"
#include "../hii/hii_snapshot.h"
#include "../services/variables.h"

namespace boardsim {

struct DriverReport {
  std::string name;
  int boot = 0;            // 0 for the first boot, then one more for every reset
  bool present = true;     // false: the image is not part of this build
  EFI_STATUS status = EFI_NOT_STARTED;
  bool resident = false;   // still loaded at the end, with events or protocols of its own
  bool unloaded = false;   // taken out by an unload request
  std::string dependency;  // the dispatch dependency in words
  int round = 0;           // the dispatch round that started it, from 1; 0: not started
  std::string notDispatched;       // why it was never started; "" when it was
  std::vector<std::string> unmet;  // the terms of its dependency that never held
  bool guest = false;      // a shipped image on the CPU emulator: `figures` holds what it cost
  GuestFigures figures;
};

struct LiveBlock {
  uint64_t id;
  size_t size;
  std::string image;
};

// A block that went back to the pool, and whether it held only zeros when it did.
struct FreedBlock {
  uint64_t id;
  size_t size;
  std::string image;
  bool wiped;
};

struct PoolReport {
  uint64_t allocations = 0;
  std::vector<LiveBlock> live;
  uint64_t doubleFrees = 0;
  std::vector<FreedBlock> freed;
};

// One boot's ordered trace with the names of the images its events refer to.
struct BootTrace {
  std::vector<std::string> images;
  std::vector<TraceEvent> events;
};

// A failure asked for by [fail] or --fail, and what became of it.
struct InjectedFailure {
  std::string service;
  uint32_t call = 0;       // the call number asked for, counted within each boot
  bool fired = false;      // that call was made, and failed, in at least one boot
  uint32_t callsMade = 0;  // the most calls of the service any one boot made
};

// A [[bmc.answer]] of the board, and whether the boot ever made the request it changes.
struct BmcAnswerOutcome {
  uint32_t request = 0;      // the request's number, from 1, over every boot
  bool fired = false;        // the BMC was asked that request and the answer took its place
  uint32_t requestsMade = 0; // the requests the BMC was asked over every boot
};

struct BootReport {
  std::string board;
  std::string dispatch;  // "dependencies" or "shell": how the drivers were started
  std::string images;    // "host", "aarch64" or "x64": which build of the drivers ran
  std::vector<DriverReport> drivers;
  std::string consoleUart;  // "16550", "pl011" or "" when no UART was used
  std::string consoleText;  // every byte the UART sent, all boots in order
  // The same bytes boot by boot (first boot, then one per reset) where the boot runner kept
  // them apart; empty when it did not.
  std::vector<std::string> consoleBoots;
  BmcLog bmc;               // the BMC's requests and logs over all boots
  // device -> register key -> final value written, for the last boot
  std::map<std::string, std::map<std::string, uint64_t>> registers;
  std::vector<Variable> variables;                  // at the end of the last boot
  std::vector<std::pair<std::string, uint64_t>> pcds;  // at the end of the last boot
  HiiSnapshot hii;  // package lists as setup last saw them (or at the end), last boot
  PoolReport pool;                                  // of the last boot
  std::vector<Fault> faults;                        // of every boot
  std::vector<Fault> findings;                      // of every boot; they do not fail it
  std::vector<BootTrace> traces;                    // one per boot
  std::vector<InjectedFailure> injected;            // see NoteInjectedFailures
  std::vector<BmcAnswerOutcome> bmcAnswers;         // see NoteBmcAnswers
};

}  // namespace boardsim
