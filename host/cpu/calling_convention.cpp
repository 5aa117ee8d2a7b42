#include "calling_convention.h"

namespace boardsim::cpu {
namespace {

// On X64 the callee sees its return address at [RSP], the home space of the four register
// arguments above it, and the fifth argument after that.
constexpr uint64_t kX64FirstStackArgument = 0x28;
constexpr uint64_t kX64HomeSpace = 32;

// The state UEFI hands a driver.
constexpr uint64_t kAarch64FpEnabled = uint64_t(3) << 20;  // CPACR_EL1.FPEN: no trap on FP/SIMD
constexpr uint64_t kX64FpuControl = 0x037F;                // x87: all exceptions masked, double extended
constexpr uint64_t kX64Mxcsr = 0x1F80;                     // SSE: all exceptions masked, round to nearest
constexpr uint64_t kX64Cr4SseSupport = 0x600;              // CR4.OSFXSR, CR4.OSXMMEXCPT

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
  const auto &inRegisters = registers_->arguments;
  if (index < inRegisters.size()) return Read(inRegisters[index]);
  uint64_t first = IsAarch64() ? 0 : kX64FirstStackArgument;
  return ReadStack(StackPointer() + first + 8 * (index - inRegisters.size()));
}

uint64_t CallingConvention::ReturnAddress() const {
  return IsAarch64() ? Read(registers_->linkRegister) : ReadStack(StackPointer());
}

void CallingConvention::SetResult(uint64_t value) const { Write(registers_->result, value); }
uint64_t CallingConvention::Result() const { return Read(registers_->result); }
uint64_t CallingConvention::StackPointer() const { return Read(registers_->stackPointer); }
uint64_t CallingConvention::ProgramCounter() const { return Read(registers_->programCounter); }
void CallingConvention::SetProgramCounter(uint64_t address) const { Write(registers_->programCounter, address); }

void CallingConvention::PrepareCall(uint64_t function, std::span<const uint64_t> args, uint64_t returnAddress,
                                    uint64_t stackTop) const {
  const auto &inRegisters = registers_->arguments;
  size_t onStack = args.size() > inRegisters.size() ? args.size() - inRegisters.size() : 0;
  uint64_t sp = stackTop & ~uint64_t(15);
  uint64_t firstOnStack;
  if (IsAarch64()) {
    sp -= (onStack * 8 + 15) & ~size_t(15);
    firstOnStack = sp;
    Write(registers_->linkRegister, returnAddress);
  } else {
    // At the callee's first instruction RSP + 8 is 16-byte aligned: the frame holds the return
    // address, the home space and the stack arguments, rounded to keep that.
    size_t frame = 8 + kX64HomeSpace + onStack * 8;
    sp -= (frame + 8 + 15) & ~size_t(15);
    sp += 8;
    firstOnStack = sp + kX64FirstStackArgument;
    uc_mem_write(uc_, sp, &returnAddress, sizeof(returnAddress));
  }
  for (size_t i = 0; i < args.size(); i++) {
    if (i < inRegisters.size()) {
      Write(inRegisters[i], args[i]);
    } else {
      uint64_t value = args[i];
      uc_mem_write(uc_, firstOnStack + 8 * (i - inRegisters.size()), &value, sizeof(value));
    }
  }
  Write(registers_->stackPointer, sp);
  SetProgramCounter(function);
}

void CallingConvention::SetFirmwareState() const {
  if (IsAarch64()) {
    Write(UC_ARM64_REG_CPACR_EL1, kAarch64FpEnabled);
  } else {
    Write(UC_X86_REG_FPCW, kX64FpuControl);
    Write(UC_X86_REG_MXCSR, kX64Mxcsr);
    Write(UC_X86_REG_CR4, Read(UC_X86_REG_CR4) | kX64Cr4SseSupport);
  }
}

}  // namespace boardsim::cpu
