// A fault's place in source: where the guest was, in which function and line of which file (with
// the calls inlined there), and the calls that led there, from the debug companions beside the
// shipped images.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../core/fault.h"
#include "../core/guest_memory.h"
#include "../cpu/guest_cpu.h"
#include "symbolizer.h"

namespace boardsim::symbols {

// A shipped image of the boot, as source lines need it.
struct CodeImage {
  std::string name;
  uint64_t begin = 0, end = 0;
  std::vector<std::pair<uint64_t, uint64_t>> code;  // its executable ranges, [begin, end)
  std::string companion;                             // its debug companion; "" when it has none
};

// The debug companion beside the image at IMAGEPATH (NAME.debug beside NAME.efi); "" when there
// is none.
std::string CompanionOf(const std::string &imagePath);

// Sets FAULT's where and backtrace from CALLS, the guest calls in progress at the stop
// (innermost first), when any frame's image has a companion the symbolizer reads; leaves them
// alone otherwise.
void AddSourceFrames(Fault &fault, cpu::Arch arch, const std::vector<CodeImage> &images,
                     std::span<const cpu::GuestCallState> calls, GuestMemory::Span stack, Symbolizer &symbolizer);

}  // namespace boardsim::symbols
