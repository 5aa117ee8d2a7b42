#include "sweep_table.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

namespace boardsim {

std::string SweepSummary(const SweepResult &result, bool detail) {
  std::map<std::string, size_t> callsByDriver;
  for (const SweptCall &call : result.calls) callsByDriver[call.driver]++;
  std::map<std::string, size_t> faultsByDriver = result.FindingsByDriver();
  for (const auto &[driver, count] : faultsByDriver) callsByDriver.try_emplace(driver, 0);

  std::ostringstream out;
  auto count = [](size_t n, const char *one, const char *many) { return std::to_string(n) + (n == 1 ? one : many); };
  out << count(result.calls.size(), " call", " calls") << " swept (" << result.Checked()
      << " against the drivers' failure handling), " << count(result.findings.size(), " fault", " faults")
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
    if (finding.call.number == 0) {
      out << "clean boot";
    } else {
      out << finding.call.service << " #" << finding.call.number << " (" << finding.call.driver << ")";
    }
    out << ": " << finding.kind << ": " << finding.detail << "\n";
  }
  return out.str();
}

}  // namespace boardsim
