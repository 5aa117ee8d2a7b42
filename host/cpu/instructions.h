// The instructions the emulator writes into pages of its own or looks for in a shipped image's
// code, per architecture, named once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "registers.h"

namespace boardsim::cpu {

namespace aarch64 {
inline constexpr uint32_t kReturn = 0xD65F03C0;  // ret
inline constexpr uint32_t kYield = 0xD503203F;   // the spin-wait hint
inline constexpr size_t kInstructionBytes = 4;
// Whether WORD is an unconditional branch (b) of the instruction at AT; TARGET is where it goes.
bool IsBranch(uint32_t word, uint64_t at, uint64_t &target);
// Whether WORD may change the flow: a branch, call, return or exception.
bool ChangesFlow(uint32_t word);
// The system-register accesses and maintenance operations the emulator serves itself, by
// their (op0, op1, CRn, CRm, op2) encoding.
struct SystemRegister {
  uint8_t op0, op1, crn, crm, op2;
  bool operator==(const SystemRegister &) const = default;
};
inline constexpr SystemRegister kCounterFrequency{3, 3, 14, 0, 0};  // cntfrq_el0
inline constexpr SystemRegister kPhysicalCount{3, 3, 14, 0, 1};     // cntpct_el0
inline constexpr SystemRegister kVirtualCount{3, 3, 14, 0, 2};      // cntvct_el0
inline constexpr SystemRegister kZeroCacheLine{1, 3, 7, 4, 1};      // dc zva (sys #3, c7, c4, #1)
}  // namespace aarch64

namespace x64 {
inline constexpr uint8_t kReturn = 0xC3;                   // ret
inline constexpr uint8_t kPause[] = {0xF3, 0x90};          // the spin-wait hint
inline constexpr uint8_t kReadTsc[] = {0x0F, 0x31};        // rdtsc
inline constexpr uint8_t kReadTscp[] = {0x0F, 0x01, 0xF9};  // rdtscp
inline constexpr uint8_t kJumpShort = 0xEB;                // jmp rel8
inline constexpr uint8_t kJumpNear = 0xE9;                 // jmp rel32
// Whether BYTES (the code at AT) start with an unconditional jump; TARGET is where it goes.
bool IsJump(std::span<const uint8_t> bytes, uint64_t at, uint64_t &target);
}  // namespace x64

// Fills BYTES with returns: a call that lands anywhere in them comes straight back.
void FillWithReturns(std::span<uint8_t> bytes, Arch arch);

// Whether BYTES hold the spin-wait hint at their start, and its length.
size_t SpinWaitHintAt(std::span<const uint8_t> bytes, Arch arch);

}  // namespace boardsim::cpu
