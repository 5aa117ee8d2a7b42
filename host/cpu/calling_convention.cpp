#include "calling_convention.h"

namespace boardsim::cpu {
namespace {

constexpr int kAarch64Arguments[] = {UC_ARM64_REG_X0, UC_ARM64_REG_X1, UC_ARM64_REG_X2, UC_ARM64_REG_X3,
                                     UC_ARM64_REG_X4, UC_ARM64_REG_X5, UC_ARM64_REG_X6, UC_ARM64_REG_X7};
constexpr int kX64Arguments[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
// On X64 the callee sees its return address at [RSP], the home space of the four register
// arguments above it, and the fifth argument after that.
constexpr uint64_t kX64FirstStackArgument = 0x28;

}  // namespace

uint64_t CallingConvention::Read(int reg) const {
  uint64_t value = 0;
  uc_reg_read(uc_, reg, &value);
  return value;
}

void CallingConvention::Write(int reg, uint64_t value) const { uc_reg_write(uc_, reg, &value); }

uint64_t CallingConvention::ReadStack(uint64_t address) const {
  uint64_t value = 0;
  uc_mem_read(uc_, address, &value, sizeof(value));
  return value;
}

uint64_t CallingConvention::Argument(unsigned index) const {
  if (arch_ == Arch::kAarch64) {
    if (index < 8) return Read(kAarch64Arguments[index]);
    return ReadStack(StackPointer() + 8 * (index - 8));
  }
  if (index < 4) return Read(kX64Arguments[index]);
  return ReadStack(StackPointer() + kX64FirstStackArgument + 8 * (index - 4));
}

uint64_t CallingConvention::ReturnAddress() const {
  return arch_ == Arch::kAarch64 ? Read(UC_ARM64_REG_LR) : ReadStack(StackPointer());
}

void CallingConvention::SetResult(uint64_t value) const {
  Write(arch_ == Arch::kAarch64 ? int(UC_ARM64_REG_X0) : int(UC_X86_REG_RAX), value);
}

uint64_t CallingConvention::Result() const { return Read(arch_ == Arch::kAarch64 ? int(UC_ARM64_REG_X0) : int(UC_X86_REG_RAX)); }

uint64_t CallingConvention::StackPointer() const {
  return Read(arch_ == Arch::kAarch64 ? int(UC_ARM64_REG_SP) : int(UC_X86_REG_RSP));
}

uint64_t CallingConvention::ProgramCounter() const {
  return Read(arch_ == Arch::kAarch64 ? int(UC_ARM64_REG_PC) : int(UC_X86_REG_RIP));
}

void CallingConvention::SetProgramCounter(uint64_t address) const {
  Write(arch_ == Arch::kAarch64 ? int(UC_ARM64_REG_PC) : int(UC_X86_REG_RIP), address);
}

void CallingConvention::PrepareCall(uint64_t function, std::span<const uint64_t> args, uint64_t returnAddress,
                                    uint64_t stackTop) const {
  uint64_t sp = stackTop & ~uint64_t(15);
  if (arch_ == Arch::kAarch64) {
    size_t onStack = args.size() > 8 ? args.size() - 8 : 0;
    sp -= (onStack * 8 + 15) & ~size_t(15);
    for (size_t i = 0; i < args.size(); i++) {
      if (i < 8) {
        Write(kAarch64Arguments[i], args[i]);
      } else {
        uint64_t value = args[i];
        uc_mem_write(uc_, sp + 8 * (i - 8), &value, sizeof(value));
      }
    }
    Write(UC_ARM64_REG_LR, returnAddress);
    Write(UC_ARM64_REG_SP, sp);
  } else {
    // At the callee's first instruction RSP + 8 is 16-byte aligned: the frame holds the return
    // address, the home space and the stack arguments, rounded to keep that.
    size_t onStack = args.size() > 4 ? args.size() - 4 : 0;
    size_t frame = 8 + 32 + onStack * 8;
    sp -= (frame + 8 + 15) & ~size_t(15);
    sp += 8;
    for (size_t i = 0; i < args.size(); i++) {
      if (i < 4) {
        Write(kX64Arguments[i], args[i]);
      } else {
        uint64_t value = args[i];
        uc_mem_write(uc_, sp + kX64FirstStackArgument + 8 * (i - 4), &value, sizeof(value));
      }
    }
    uc_mem_write(uc_, sp, &returnAddress, sizeof(returnAddress));
    Write(UC_X86_REG_RSP, sp);
  }
  SetProgramCounter(function);
}

void CallingConvention::SetFirmwareState() const {
  if (arch_ == Arch::kAarch64) {
    Write(UC_ARM64_REG_CPACR_EL1, uint64_t(3) << 20);  // FPEN: no trap on FP/SIMD
  } else {
    Write(UC_X86_REG_FPCW, 0x037F);
    Write(UC_X86_REG_MXCSR, 0x1F80);
    Write(UC_X86_REG_CR4, Read(UC_X86_REG_CR4) | 0x600);  // OSFXSR, OSXMMEXCPT
  }
}

}  // namespace boardsim::cpu
