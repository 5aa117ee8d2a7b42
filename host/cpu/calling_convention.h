// How a UEFI call passes its arguments and its result on each architecture a shipped image is
// built for: AAPCS64 on AArch64; on X64 the Microsoft convention, with its 32-byte home space
// above the return address and the fifth argument on at [RSP + 0x28].
#pragma once

#include <cstdint>
#include <span>

#include <unicorn/unicorn.h>

#include "registers.h"

namespace boardsim::cpu {

// Reads from the emulated processor what a call in progress passes and returns where.
class CallingConvention {
 public:
  CallingConvention(uc_engine *uc, Arch arch) : uc_(uc), registers_(&RegistersOf(arch)) {}

  // The INDEX-th (from 0) argument of a call whose callee has just been entered.
  uint64_t Argument(unsigned index) const;
  // Where the callee returns to.
  uint64_t ReturnAddress() const;
  // The value the callee returns.
  void SetResult(uint64_t value) const;
  uint64_t Result() const;
  uint64_t StackPointer() const;
  uint64_t ProgramCounter() const;
  void SetProgramCounter(uint64_t address) const;

  // Sets up a call of the function at FUNCTION with ARGS that returns to RETURNADDRESS, its
  // frame built below STACKTOP (16-byte aligned); the caller then starts the processor there.
  void PrepareCall(uint64_t function, std::span<const uint64_t> args, uint64_t returnAddress, uint64_t stackTop) const;

  // The register state UEFI promises a driver: FP/SIMD enabled on AArch64; on X64 the x87
  // control word, MXCSR and the OS-support bits of CR4 set.
  void SetFirmwareState() const;

  // The most arguments PrepareCall passes (every service and notify function takes fewer).
  static constexpr unsigned kMostArguments = 16;

 private:
  uint64_t Read(int reg) const;
  void Write(int reg, uint64_t value) const;
  uint64_t ReadStack(uint64_t address) const;
  bool IsAarch64() const { return registers_->arch == Arch::kAarch64; }

  uc_engine *uc_;
  const ArchRegisters *registers_;
};

}  // namespace boardsim::cpu
