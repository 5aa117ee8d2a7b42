/*
 * A mutex guards one process-wide map from name to number.
 */
#include "service_index.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace boardsim {

uint32_t ServiceIndex(std::string_view name) {
  static std::mutex lock;
  static std::unordered_map<std::string, uint32_t> indices;
  std::lock_guard<std::mutex> guard(lock);
  // The size is taken before the insertion, so the first name gets 0.
  auto [it, added] = indices.try_emplace(std::string(name), uint32_t(indices.size()));
  return it->second;
}

}  // namespace boardsim
