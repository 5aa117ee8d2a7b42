// What the emulator caught the firmware doing wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boardsim {

// A place in source: a function and its line (0 when the line table has none).
struct SourcePlace {
  std::string function;
  std::string file;  // relative to the checkout, as the debug companion names it
  uint32_t line = 0, column = 0;
};

// One frame of a shipped image's code: the instruction (the faulting one, or a call) as the
// image and the offset in it, with its source lines: the function the instruction is in, then
// each function that one is inlined into, innermost first.
struct CodeFrame {
  std::string image;
  uint64_t offset = 0;
  bool exact = true;  // false: found by scanning the stack, a best effort
  std::vector<SourcePlace> places = {};
};

struct Fault {
  std::string kind;    // "unanswered-mmio", "leak", "double-free", "stack-guard-halt", ...
  std::string image;   // the image at fault, when known
  std::string detail;  // one line for a person
  // Shipped images with a debug companion: where the guest was, and the calls that led there
  // (its callers, innermost first).
  std::optional<CodeFrame> where = std::nullopt;
  std::vector<CodeFrame> backtrace = {};
};

}  // namespace boardsim
