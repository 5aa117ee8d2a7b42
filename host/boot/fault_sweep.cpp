/*
 * Boots the board once with no added failure, turns its trace into a list of service calls, then
 * boots a fresh copy of the configuration for each call, with that call added to the fail plan.
 * Each boot is checked for emulator faults and for the number of drivers dispatched. When the
 * trace shows that the failure was injected and the table has a row for it, console text and
 * driver status are compared too. The clean boot's console lines are the baseline for spotting
 * extra output, and its trace fixes the order and index of the calls.
 */
#include "fault_sweep.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "../board/fail_option.h"
#include "../board/services_that_cannot_fail.h"
#include "boot_report.h"
#include "boot_session.h"

namespace boardsim {
namespace {

// Every service call the firmware made in the clean boot, once per (service, number): with
// resets the same numbers recur in every boot, and a planned failure hits all of them.
std::vector<SweptCall> CallsOf(const BootReport &clean, const FailPlan &alreadyFailing,
                               FaultExpectations expectations) {
  std::vector<SweptCall> calls;
  std::set<std::pair<std::string, uint32_t>> seen;
  for (const BootTrace &trace : clean.traces) {
    // Counting starts afresh for each boot. If drivers A, B and A call one service in turn, as
    // numbers 1, 2 and 3, the ordinals are A 1, B 1 and A 2. The count is taken before calls are
    // skipped below, so a skipped call still uses up its ordinal.
    std::map<std::pair<std::string, std::string>, uint32_t> ordinals;
    for (const TraceEvent &event : trace.events) {
      if (event.kind != TraceKind::Service) continue;
      SweptCall call;
      call.service = event.name;
      call.number = event.number;
      call.driver = event.image >= 0 ? trace.images[size_t(event.image)] : std::string();
      call.ordinal = ++ordinals[{call.driver, call.service}];
      auto planned = alreadyFailing.find(call.service);
      bool failing = planned != alreadyFailing.end() &&
                     std::find(planned->second.begin(), planned->second.end(), call.number) != planned->second.end();
      // A call the board's own plan already fails would give the same boot again. For a number
      // that recurs after a reset, the earliest boot's driver and ordinal are kept.
      if (failing || CannotFail(call.service) || !seen.insert({call.service, call.number}).second) continue;
      call.checked = FindFaultExpectation(expectations, call.driver, call.service, call.ordinal) != nullptr;
      // Numbered before any sharding, so parts that see the same clean boot agree on the index and
      // their results can be put back in order.
      call.index = calls.size();
      calls.push_back(std::move(call));
    }
  }
  return calls;
}

// A set drops repeats, so a line printed more often than in the clean boot does not count as new.
std::set<std::string> LinesOf(const std::string &text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

std::string Replace(std::string text, const std::string &what, const std::string &with) {
  // The search resumes after the inserted text, so a replacement is never expanded again. `what`
  // must not be empty, as an empty string matches everywhere and the loop would not end.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

struct InjectedCall {
  bool found = false;
  int boot = 0;
  EFI_STATUS status = EFI_SUCCESS;
};

// With resets the same number can fail in several boots; the earliest one supplies both the boot
// and the status that the driver is then held to.
InjectedCall FindInjected(const BootReport &report, const SweptCall &call) {
  for (size_t boot = 0; boot < report.traces.size(); boot++) {
    for (const TraceEvent &event : report.traces[boot].events) {
      if (event.kind == TraceKind::Service && event.injected && event.number == call.number &&
          call.service == event.name) {
        return {true, int(boot), event.value};
      }
    }
  }
  return {};
}

// The boot matters as well as the name, because a driver has a separate report, with its own
// status, for each boot of a reset.
const DriverReport *DriverIn(const BootReport &report, const std::string &name, int boot) {
  for (const DriverReport &driver : report.drivers) {
    if (driver.name == name && driver.boot == boot) return &driver;
  }
  return nullptr;
}

// Holds the faulted boot against the driver's documented handling of this failure.
void CheckExpectation(const SweptCall &call, const FaultExpectation &expected, const BootReport &report,
                      const InjectedCall &injected, const std::set<std::string> &cleanLines,
                      std::vector<SweepFinding> &findings) {
  // The text is searched for in the whole console output, so it may be part of a line or span
  // several. Newlines are escaped only in the finding.
  if (expected.message[0] != '\0') {
    std::string message = Replace(expected.message, "%r", StatusText(injected.status));
    if (report.consoleText.find(message) == std::string::npos) {
      findings.push_back({call, "missing-message", "the console never showed \"" + Replace(message, "\n", "\\n") + "\""});
    }
  }
  if (expected.silent) {
    for (const std::string &line : LinesOf(report.consoleText)) {
      if (cleanLines.count(line) == 0) findings.push_back({call, "noisy", "printed \"" + line + "\""});
    }
  }
  const DriverReport *driver = DriverIn(report, call.driver, injected.boot);
  // Without a report for that boot there is no status to compare. The message and silence checks
  // above have already run, so they apply to kAny rows too.
  if (driver == nullptr || expected.outcome == DriverOutcome::kAny) return;
  bool ok = true;
  std::string want;
  switch (expected.outcome) {
    case DriverOutcome::kSuccess:
      ok = driver->status == EFI_SUCCESS;
      want = "EFI_SUCCESS";
      break;
    case DriverOutcome::kFailedStatus:
      ok = driver->status == injected.status;
      want = StatusConstantName(injected.status);
      break;
    case DriverOutcome::kError:
      // EFI_ERROR looks at the top bit, so a warning status does not count as an error here.
      ok = EFI_ERROR(driver->status);
      want = "an error";
      break;
    case DriverOutcome::kAny:
      break;
  }
  if (!ok) {
    findings.push_back({call, "driver-status", call.driver + " returned " + StatusConstantName(driver->status) + ", not " + want});
  }
}

void CheckBoot(const SweptCall &call, const BoardConfig &board, const BootReport &report,
               const FaultExpectation *expected, std::vector<SweepFinding> &findings) {
  for (const Fault &fault : report.faults) {
    // Only the kind the row names is excused; other faults of the same boot are still reported.
    if (expected != nullptr && fault.kind == expected->consequence) continue;
    findings.push_back({call, fault.kind, (fault.image.empty() ? "" : fault.image + ": ") + fault.detail});
  }
  // The whole boot order runs again after each reset: 5 drivers and 2 resets make 5 * 3 = 15
  // reports. Fewer means that a boot ended early.
  size_t dispatched = board.boot.order.size() * (size_t(board.boot.resets) + 1);
  if (report.drivers.size() != dispatched) {
    findings.push_back({call, "incomplete-boot", std::to_string(report.drivers.size()) + " of " +
                                                     std::to_string(dispatched) + " drivers were dispatched"});
  }
}

}  // namespace

std::map<std::string, size_t> SweepResult::CallsByDriver() const {
  std::map<std::string, size_t> counts;
  for (const SweptCall &call : calls) counts[call.driver]++;
  return counts;
}

std::map<std::string, size_t> SweepResult::FindingsByDriver() const {
  std::map<std::string, size_t> counts;
  for (const SweepFinding &finding : findings) counts[finding.call.driver]++;
  return counts;
}

size_t SweepResult::Checked() const {
  return size_t(std::count_if(calls.begin(), calls.end(), [](const SweptCall &call) { return call.checked; }));
}

SweepResult RunFaultSweep(const BoardConfig &board, ImageCache &cache, FaultExpectations expectations,
                          const std::function<void(size_t, size_t)> &progress, Shard shard) {
  // The sweep reads only the service calls: which were made, and which one failed.
  TraceKinds servicesOnly = TraceKinds::None();
  servicesOnly.services = true;
  SweepResult result;
  BootReport clean = RunBoard(board, cache, servicesOnly);
  // Every part runs this boot, so reporting from one part keeps a merge from repeating its
  // findings. The default SweptCall has number 0, which marks them as the clean boot's.
  if (shard.index == 1) CheckBoot(SweptCall{}, board, clean, nullptr, result.findings);
  std::set<std::string> cleanLines = LinesOf(clean.consoleText);
  for (SweptCall &call : CallsOf(clean, board.fail, expectations)) {
    if (shard.Holds(call.index)) result.calls.push_back(std::move(call));
  }
  // `done` starts at 1 for the clean boot. With 3 calls, progress hears 1, 2 and 3 of 4 as each
  // faulted boot is about to start, and 4 of 4 at the end.
  size_t done = 1, total = result.calls.size() + 1;  // the clean boot, then one per call
  for (const SweptCall &call : result.calls) {
    if (progress) progress(done++, total);
    // A new copy each time keeps one call's failure out of the next boot, while the board's own
    // planned failures stay in force.
    BoardConfig faulted = board;
    MergeFailCalls(faulted.fail[call.service], {call.number});
    BootReport report = RunBoard(faulted, cache, servicesOnly);
    const FaultExpectation *expected = FindFaultExpectation(expectations, call.driver, call.service, call.ordinal);
    // Runs before the injection is looked up, so the faults of a boot that diverged are reported
    // as well.
    CheckBoot(call, board, report, expected, result.findings);
    InjectedCall injected = FindInjected(report, call);
    if (!injected.found) {
      result.findings.push_back({call, "diverged", "the failing boot never made this call"});
      continue;
    }
    if (expected != nullptr) CheckExpectation(call, *expected, report, injected, cleanLines, result.findings);
  }
  if (progress) progress(total, total);
  return result;
}

size_t SweepRun::Calls() const {
  size_t calls = 0;
  for (const BoardSweep &sweep : sweeps) calls += sweep.result.calls.size();
  return calls;
}

size_t SweepRun::Findings() const {
  size_t findings = 0;
  for (const BoardSweep &sweep : sweeps) findings += sweep.result.findings.size();
  return findings;
}

std::vector<BoardSweep> RunSweepByBoardType(const BoardConfig &board, ImageCache &cache, BoardTypeRange types,
                                            Shard shard, const std::function<void(size_t, size_t)> &progress) {
  std::vector<unsigned> held;
  // The counter is wider than a byte, so a range that ends at 0xFF stops instead of wrapping to 0.
  for (unsigned type = types.first; type <= types.last && type <= 0xFF; type++) {
    // Items count from the start of the range: for a range from 0x10, part 2 of 4 holds 0x11, 0x15
    // and so on.
    if (shard.Holds(type - types.first)) held.push_back(type);
  }
  std::vector<BoardSweep> sweeps;
  for (unsigned type : held) {
    // No shard is passed on: the board types have been dealt out already, so each sweep must cover
    // all its calls.
    sweeps.push_back({uint8_t(type), RunFaultSweep(BoardOfType(board, type), cache)});
    if (progress) progress(sweeps.size(), held.size());
  }
  return sweeps;
}

}  // namespace boardsim
