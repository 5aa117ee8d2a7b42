// Which call instruction, if any, ends just before a return address: what tells a return
// address among the words of a stack.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "../cpu/registers.h"

namespace boardsim::symbols {

struct CallSite {
  uint64_t address = 0;             // the call instruction
  std::optional<uint64_t> target;   // where a direct call goes; none for one through a register or memory
};

// The most bytes a call instruction takes (X64: a prefix, the opcode, ModRM, SIB, a 32-bit displacement).
inline constexpr size_t kLongestCall = 8;

// BEFORE: the code bytes just before RETURNADDRESS (up to kLongestCall of them).
std::optional<CallSite> CallBefore(cpu::Arch arch, std::span<const uint8_t> before, uint64_t returnAddress);

}  // namespace boardsim::symbols
