/*
 * Lays out fault sweep results as text tables. SweepRunText writes the title and picks the form: a
 * single board gets one SweepSummary, a range of board types gets a row per type, then the
 * summaries of the types worth showing, then the totals. SweepSummary joins the calls and findings
 * of one result by driver and, when detail is asked for, lists them one by one.
 */
#include "sweep_table.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "count_text.h"

namespace boardsim {

std::string SweepSummary(const SweepResult &result, bool detail) {
  std::map<std::string, size_t> callsByDriver = result.CallsByDriver();
  std::map<std::string, size_t> faultsByDriver = result.FindingsByDriver();
  // A driver that has findings but no swept calls still gets a row, with 0 calls; try_emplace
  // leaves the counts already there alone.
  for (const auto &[driver, count] : faultsByDriver) callsByDriver.try_emplace(driver, 0);

  std::ostringstream out;
  out << Count(result.calls.size(), "call", "calls") << " swept (" << result.Checked()
      << " against the drivers' failure handling), " << Count(result.findings.size(), "fault", "faults")
      << " found\n\n";
  char line[128];
  std::snprintf(line, sizeof(line), "  %-24s %6s %7s\n", "driver", "calls", "faults");
  out << line;
  for (const auto &[driver, calls] : callsByDriver) {
    auto faults = faultsByDriver.find(driver);
    std::snprintf(line, sizeof(line), "  %-24s %6zu %7zu\n", driver.empty() ? "(clean boot, platform)" : driver.c_str(),
                  calls, faults == faultsByDriver.end() ? size_t(0) : faults->second);
    out << line;
  }
  if (!detail) return out.str();
  out << "\nCalls\n";
  for (const SweptCall &call : result.calls) {
    // Service and number together identify a call, so #3 of one service does not match #3 of
    // another.
    size_t found = size_t(std::count_if(result.findings.begin(), result.findings.end(), [&](const SweepFinding &f) {
      return f.call.service == call.service && f.call.number == call.number;
    }));
    std::snprintf(line, sizeof(line), "  %-34s #%-4u %-24s %-10s %s\n", call.service.c_str(), call.number,
                  call.driver.c_str(), call.checked ? "checked" : "unchecked", found == 0 ? "ok" : "FAULT");
    out << line;
  }
  if (!result.findings.empty()) out << "\nFaults\n";
  for (const SweepFinding &finding : result.findings) {
    out << "  ";
    // Number 0 marks a finding of the clean boot, which has no swept call to name.
    if (finding.call.number == 0) {
      out << "clean boot";
    } else {
      out << finding.call.service << " #" << finding.call.number << " (" << finding.call.driver << ")";
    }
    out << ": " << finding.kind << ": " << finding.detail << "\n";
  }
  return out.str();
}

std::string SweepRunText(const SweepRun &run, bool detail) {
  std::ostringstream out;
  std::string part = run.shard.whole() ? "" : ", part " + run.shard.text() + " of the work";
  if (!run.boardTypes) {
    out << "Fault sweep of \"" << run.board << "\"" << part << "\n\n";
    // Without a range only the first sweep is printed; a run with no sweeps leaves just the title.
    if (!run.sweeps.empty()) out << SweepSummary(run.sweeps.front().result, detail);
    return out.str();
  }
  char line[96];
  std::snprintf(line, sizeof(line), " on board types 0x%02X-0x%02X", run.boardTypes->first, run.boardTypes->last);
  out << "Fault sweep of \"" << run.board << "\"" << line << part << " (socket count left to the board type)\n\n"
      << "  type   calls  faults\n";
  // Summaries are gathered aside while the rows are written, so the table of types stays unbroken
  // and they follow its last row.
  std::ostringstream faulted;
  for (const BoardSweep &sweep : run.sweeps) {
    const SweepResult &result = sweep.result;
    unsigned type = sweep.boardType.value_or(0);
    std::snprintf(line, sizeof(line), "  0x%02X %7zu %7zu\n", type, result.calls.size(), result.findings.size());
    out << line;
    if (!result.findings.empty() || detail) {
      std::snprintf(line, sizeof(line), "Board type 0x%02X: ", type);
      faulted << "\n" << line << SweepSummary(result, detail);
    }
  }
  out << faulted.str() << "\n"
      << Count(run.sweeps.size(), "board type", "board types") << ": " << Count(run.Calls(), "call", "calls")
      << " swept, " << Count(run.Findings(), "fault", "faults") << " found\n";
  return out.str();
}

}  // namespace boardsim
