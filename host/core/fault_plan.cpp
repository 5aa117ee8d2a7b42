#include "fault_plan.h"

#include <vector>

namespace boardsim {

FaultPlan::FaultPlan(const std::map<std::string, std::vector<uint32_t>> &failures) {
  for (const auto &[service, numbers] : failures) {
    failures_[service].insert(numbers.begin(), numbers.end());
  }
}

uint32_t FaultPlan::Count(const char *service, bool &fail) {
  uint32_t number = ++counts_[service];
  fail = false;
  if (!failures_.empty()) {
    auto it = failures_.find(std::string_view(service));
    fail = it != failures_.end() && it->second.count(number) != 0;
  }
  return number;
}

}  // namespace boardsim
