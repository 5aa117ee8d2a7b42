// Fault injection: which calls of which service fail on purpose. Call numbers count every
// call of a service during one boot, from 1.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace boardsim {

class FaultPlan {
 public:
  FaultPlan() = default;
  explicit FaultPlan(const std::map<std::string, std::vector<uint32_t>> &failures);

  // Counts one call of the service (by its ServiceIndex) and tells its number and whether it
  // must fail.
  uint32_t Count(uint32_t service, bool &fail) {
    if (service >= counts_.size()) counts_.resize(service + 1, 0);
    uint32_t number = ++counts_[service];
    fail = service < failures_.size() && failures_[service].count(number) != 0;
    return number;
  }

 private:
  std::vector<std::set<uint32_t>> failures_;  // by service index; empty for most
  std::vector<uint32_t> counts_;              // by service index
};

}  // namespace boardsim
