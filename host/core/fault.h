// What the emulator caught the firmware doing wrong.
#pragma once

#include <string>

namespace boardsim {

struct Fault {
  std::string kind;    // "unanswered-mmio", "leak", "double-free", "stack-guard-halt", ...
  std::string image;   // the image at fault, when known
  std::string detail;  // one line for a person
};

}  // namespace boardsim
