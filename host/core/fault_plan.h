// Fault injection: which calls of which service fail on purpose. Call numbers count every
// call of a service during one boot, from 1.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace boardsim {

class FaultPlan {
 public:
  FaultPlan() = default;
  explicit FaultPlan(const std::map<std::string, std::vector<uint32_t>> &failures);

  // Counts one call of the service and tells its number and whether it must fail.
  uint32_t Count(const char *service, bool &fail);
  const std::unordered_map<std::string, uint32_t> &counts() const { return counts_; }

 private:
  std::map<std::string, std::set<uint32_t>, std::less<>> failures_;
  std::unordered_map<std::string, uint32_t> counts_;
};

}  // namespace boardsim
