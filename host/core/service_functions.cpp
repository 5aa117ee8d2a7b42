/*
 * Gathers the non-zero 64-bit words of the recorded tables in one process-wide set, which address
 * lookups then consult.
 */
#include "service_functions.h"

#include <cstring>
#include <unordered_set>

namespace boardsim {
namespace {

std::unordered_set<uint64_t> &Recorded() {
  static std::unordered_set<uint64_t> functions;
  return functions;
}

}  // namespace

void RecordServiceTable(const void *table, size_t bytes) {
  // A tail shorter than a word is ignored: 20 bytes give two words.
  for (size_t at = 0; at + sizeof(uint64_t) <= bytes; at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t *>(table) + at, sizeof(word));
    if (word != 0) Recorded().insert(word);
  }
}

bool IsServiceFunction(uint64_t address) { return Recorded().count(address) != 0; }

}  // namespace boardsim
