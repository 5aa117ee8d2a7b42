/*
 * Parses one --fail rule and merges it into a FailPlan, which maps a service name to its ascending
 * list of failing call numbers. ParseFailureRule checks the name, then each number, then the
 * limits, and writes to the plan as its last step. ReadFail shares the name check and the merge,
 * so both sources give lists of the same form.
 */
#include "fail_option.h"

#include <algorithm>
#include <limits>

#include "board_limits.h"
#include "hex_text.h"
#include "service_names.h"

namespace boardsim {

bool IsFailServiceName(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == ':' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
  });
}

// Sorting comes before unique, which drops only neighbouring repeats: {5, 1} plus {1, 3} becomes
// 1, 1, 3, 5 and then 1, 3, 5.
void MergeFailCalls(std::vector<uint32_t> &calls, const std::vector<uint32_t> &more) {
  calls.insert(calls.end(), more.begin(), more.end());
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
}

bool ParseFailureRule(std::string_view rule, FailPlan &fail, std::string &error) {
  size_t colon = rule.find(':');
  if (colon == std::string_view::npos) {
    error = "expected Name:N[,N...], e.g. AllocatePool:3";
    return false;
  }
  std::string_view name = rule.substr(0, colon);
  if (!IsFailServiceName(name)) {
    error = "service name missing or holding a separator";
    return false;
  }
  if (!IsKnownServiceName(name)) {
    error = UnknownServiceText(name);
    return false;
  }
  std::vector<uint32_t> calls;
  std::string_view rest = rule.substr(colon + 1);
  while (true) {
    size_t comma = rest.find(',');
    // Without a further comma the count is npos and the item is all that remains. A trailing
    // comma, as in "AllocatePool:3,", leaves an empty last item, which ParseUnsigned refuses.
    std::string_view item = rest.substr(0, comma);
    uint64_t call = 0;
    if (!ParseUnsigned(item, call) || call == 0 || call > std::numeric_limits<uint32_t>::max()) {
      error = "call number \"" + std::string(item) + "\" is not an integer from 1 to 4294967295";
      return false;
    }
    calls.push_back(static_cast<uint32_t>(call));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::string key(name);
  auto existing = fail.find(key);
  // Merging into a copy keeps `fail` unchanged if a limit below is exceeded. The limit counts the
  // merged list, so repeated numbers cost nothing.
  std::vector<uint32_t> merged = existing != fail.end() ? existing->second : std::vector<uint32_t>{};
  MergeFailCalls(merged, calls);
  if (merged.size() > limits::kFailCallsPerService) {
    error = "more than " + std::to_string(limits::kFailCallsPerService) + " failing calls of one service";
    return false;
  }
  // A full plan still accepts more calls for a service it already holds.
  if (existing == fail.end() && fail.size() >= limits::kFailServices) {
    error = "more than " + std::to_string(limits::kFailServices) + " services to fail";
    return false;
  }
  fail[key] = std::move(merged);
  return true;
}

}  // namespace boardsim
