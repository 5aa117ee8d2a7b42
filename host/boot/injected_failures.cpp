/*
 * Compares planned failures and changed BMC answers with what the boot recorded, and words those
 * that never took effect. Each Note function clears and refills its list in the report; the
 * matching Unfired function only reads that list, so it has to run afterwards.
 */
#include "injected_failures.h"

#include <algorithm>
#include <string_view>

namespace boardsim {

void NoteInjectedFailures(const FailPlan &fail, BootReport &report) {
  report.injected.clear();
  for (const auto &[service, calls] : fail) {
    uint32_t most = 0;
    std::vector<uint32_t> failed;
    for (const BootTrace &trace : report.traces) {
      uint32_t made = 0;
      for (const TraceEvent &event : trace.events) {
        if (event.kind != TraceKind::Service || service != std::string_view(event.name)) continue;
        made = std::max(made, event.number);
        if (event.injected) failed.push_back(event.number);
      }
      // Call numbers restart in each boot, so the largest count is kept, not the sum: boots with
      // 212 and 180 calls give 212.
      most = std::max(most, made);
    }
    for (uint32_t call : calls) {
      // One injection in any boot of the run is enough to count as fired.
      bool fired = std::find(failed.begin(), failed.end(), call) != failed.end();
      report.injected.push_back({service, call, fired, most});
    }
  }
}

std::vector<std::string> UnfiredFailures(const BootReport &report) {
  std::vector<std::string> lines;
  for (const InjectedFailure &failure : report.injected) {
    if (failure.fired) continue;
    lines.push_back(failure.service + " call " + std::to_string(failure.call) + " (the boot made " +
                    std::to_string(failure.callsMade) + (failure.callsMade == 1 ? " call" : " calls") + " of it)");
  }
  return lines;
}

void NoteBmcAnswers(const BmcConfig &bmc, BootReport &report) {
  report.bmcAnswers.clear();
  auto made = uint32_t(report.bmc.requests.size());
  for (const BmcAnswerConfig &answer : bmc.answers) {
    // Requests count from 1: with 4 made, an answer for request 4 fired and one for request 9 did
    // not.
    report.bmcAnswers.push_back({answer.request, !bmc.transport_error && answer.request <= made, made});
  }
}

std::vector<std::string> UnfiredBmcAnswers(const BootReport &report) {
  std::vector<std::string> lines;
  for (const BmcAnswerOutcome &answer : report.bmcAnswers) {
    if (answer.fired) continue;
    lines.push_back("request " + std::to_string(answer.request) + " (the boot made " +
                    std::to_string(answer.requestsMade) + (answer.requestsMade == 1 ? " request" : " requests") + ")");
  }
  return lines;
}

}  // namespace boardsim
