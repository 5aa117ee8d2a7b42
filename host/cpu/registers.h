// The registers of each architecture a shipped image is built for, named once: which hold a
// call's arguments and result, where it returns to, and which a callee must give back as it
// found them (AAPCS64; the Microsoft x64 convention UEFI uses).
#pragma once

#include <cstdint>
#include <span>

#include <unicorn/unicorn.h>

namespace boardsim::cpu {

enum class Arch { kAarch64, kX64 };

struct Register {
  int id;            // Unicorn's number
  const char *name;  // as the architecture's manuals write it
  uint8_t bytes;     // 8, or 16 for a vector register
};

struct ArchRegisters {
  Arch arch;
  const char *name;  // "AArch64", "X64"
  int programCounter;
  int stackPointer;
  int result;
  int linkRegister;               // AArch64's x30; -1 on X64, which returns through the stack
  std::span<const int> arguments;  // the register arguments, in order
  // What a callee must give back unchanged (the stack pointer is checked on its own).
  std::span<const Register> calleeSaved;
};

const ArchRegisters &RegistersOf(Arch arch);

// X64's flags register, and its direction flag, which every call must leave clear.
inline constexpr int kX64Flags = UC_X86_REG_RFLAGS;
inline constexpr uint64_t kX64DirectionFlag = uint64_t(1) << 10;

}  // namespace boardsim::cpu
