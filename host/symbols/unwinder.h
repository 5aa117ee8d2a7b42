// The calls that led to where the guest stopped, from its stack.
//
// The shipped images keep no frame records (neither x29 nor rbp chains their frames), carry no
// unwind data, and their companions no call-frame information. So the frames are found the way a
// debugger does without them: the instruction the guest stopped at is exact, and so is the call of
// each service the guest was in (its return address is where the call left it); every other
// caller is a word of the stack that points just after a call instruction in an image's code,
// scanned upwards from the stack pointer to the top of that guest call. A direct call must go to
// the function of the frame below it, which drops most stale words; a call through a register
// or memory cannot be checked, so the frames above the stop are a best effort.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "../core/guest_memory.h"
#include "../cpu/guest_cpu.h"

namespace boardsim::symbols {

// What the unwinder asks of the code the guest runs.
class CodeMap {
 public:
  virtual ~CodeMap() = default;
  // Whether [ADDRESS, ADDRESS + SIZE) is an image's code.
  virtual bool IsCode(uint64_t address, uint64_t size) const = 0;
  // The first instruction of the (not inlined) function holding ADDRESS, when known.
  virtual std::optional<uint64_t> FunctionStart(uint64_t address) = 0;
};

struct UnwoundFrame {
  uint64_t address = 0;  // where the guest stopped, then each call instruction, innermost first
  bool exact = true;     // false: a word found scanning the stack
};

inline constexpr size_t kMostFrames = 32;

// CALLS: the guest calls in progress at the stop, innermost first; STACK: the firmware stack.
std::vector<UnwoundFrame> Unwind(cpu::Arch arch, std::span<const cpu::GuestCallState> calls, GuestMemory::Span stack,
                                 CodeMap &code);

}  // namespace boardsim::symbols
