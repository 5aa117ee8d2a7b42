// The registers a debugger sees for each architecture, in the order of its `g` packet and of
// the target description: gdb's own layout for aarch64 and i386:x86-64, each register with the
// emulator's number for it.
#pragma once

#include <span>

#include "../cpu/registers.h"

namespace boardsim::debugger {

struct DebugRegister {
  const char *name;
  unsigned bits;
  int id;            // Unicorn's number; -1: not kept by the emulator, reads as zero
  const char *type;  // the target description's type
  const char *feature;
};

struct RegisterLayout {
  const char *architecture;  // as gdb names it
  std::span<const DebugRegister> registers;
  int programCounter;  // index of the program counter
};

const RegisterLayout &LayoutOf(cpu::Arch arch);

}  // namespace boardsim::debugger
