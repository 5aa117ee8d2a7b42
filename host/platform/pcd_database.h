// The platform's dynamic PCDs by token number. A read or write of a token the database does
// not hold, or with the wrong width, is a firmware fault that the machine reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <uefi/base.h>

namespace boardsim {

struct PcdEntry {
  UINTN token;
  const char *name;
  unsigned width;  // bytes; 0 for a boolean
  uint64_t value;
};

class PcdDatabase {
 public:
  using Misuse = std::function<void(const std::string &detail)>;
  explicit PcdDatabase(Misuse misuse);

  PcdEntry *Find(UINTN token);
  PcdEntry *FindByName(const std::string &name);
  // Reads of the given width (0: boolean); unknown tokens read 0.
  uint64_t Get(UINTN token, unsigned width);
  EFI_STATUS Set(UINTN token, unsigned width, uint64_t value);
  const std::vector<PcdEntry> &entries() const { return entries_; }

 private:
  Misuse misuse_;
  std::vector<PcdEntry> entries_;
};

}  // namespace boardsim
