// A shipped image as the loader placed it in guest memory: where it lies, and what each of its
// pages lets a driver do, as firmware that protects images maps them (code read-execute,
// read-only data read-only, data read-write and never executable, the headers read-only).
#pragma once

#include <cstdint>
#include <vector>

#include <unicorn/unicorn.h>

namespace boardsim::cpu {

struct GuestImage {
  // Which placement this is: memory that another image takes later has another id.
  uint64_t id = 0;
  uint64_t begin = 0;
  uint64_t size = 0;  // whole pages
  // Runs of whole pages with the same rights (UC_PROT_READ, _WRITE, _EXEC), in address order.
  struct Piece {
    uint64_t offset = 0, size = 0;
    uint32_t rights = UC_PROT_NONE;
  };
  std::vector<Piece> pieces;
  // Some page holds code and may also be written (sections that do not start on page
  // boundaries): a store there may change code, so such pages stay on the processor's slow path
  // and the image's code is restored with its data before every boot.
  bool writableCode = false;
};

}  // namespace boardsim::cpu
