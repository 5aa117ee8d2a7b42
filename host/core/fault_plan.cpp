/*
 * Turns the failures listed by service name into sets indexed by ServiceIndex, which Count checks
 * without any name lookup.
 */
#include "fault_plan.h"

#include "service_index.h"

namespace boardsim {

FaultPlan::FaultPlan(const std::map<std::string, std::vector<uint32_t>> &failures) {
  for (const auto &[service, numbers] : failures) {
    uint32_t index = ServiceIndex(service);
    if (index >= failures_.size()) failures_.resize(index + 1);
    failures_[index].insert(numbers.begin(), numbers.end());
  }
}

}  // namespace boardsim
