/*
 * Recognises and writes a few machine instructions by their raw encodings, without a general
 * decoder. The branch tests also work out the target from the instruction's own address, and the
 * architecture argument picks the encoding elsewhere.
 */
#include "instructions.h"

#include <algorithm>
#include <cstring>

namespace boardsim::cpu {

namespace aarch64 {

bool IsBranch(uint32_t word, uint64_t at, uint64_t &target) {
  if ((word & 0xFC000000u) != 0x14000000u) return false;
  // Shifting left by 6 puts the immediate's top bit in the sign bit, so shifting back extends it:
  // 0x17FFFFFF gives -1, times 4 is -4, the instruction before AT.
  int64_t offset = int64_t(int32_t(word << 6) >> 6) * 4;  // imm26, in instructions
  target = at + uint64_t(offset);
  return true;
}

bool ChangesFlow(uint32_t word) {
  return (word & 0x7C000000u) == 0x14000000u ||  // b, bl
         (word & 0xFF000010u) == 0x54000000u ||  // b.cond
         (word & 0x7E000000u) == 0x34000000u ||  // cbz, cbnz
         (word & 0x7E000000u) == 0x36000000u ||  // tbz, tbnz
         (word & 0xFE000000u) == 0xD6000000u ||  // br, blr, ret, eret
         (word & 0xFF000000u) == 0xD4000000u;    // svc, hvc, smc, brk, hlt
}

}  // namespace aarch64

namespace x64 {

bool IsJump(std::span<const uint8_t> bytes, uint64_t at, uint64_t &target) {
  if (bytes.size() >= 2 && bytes[0] == kJumpShort) {
    // The offset counts from the end of the jump: EB FE at 0x1000 gives 0x1000 + 2 - 2, itself.
    target = at + 2 + uint64_t(int64_t(int8_t(bytes[1])));
    return true;
  }
  if (bytes.size() >= 5 && bytes[0] == kJumpNear) {
    int32_t offset;
    std::memcpy(&offset, bytes.data() + 1, 4);
    target = at + 5 + uint64_t(int64_t(offset));
    return true;
  }
  return false;
}

}  // namespace x64

void FillWithReturns(std::span<uint8_t> bytes, Arch arch) {
  if (arch == Arch::kAarch64) {
    // One to three bytes left over at the end stay as they were.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) std::memcpy(&bytes[i], &aarch64::kReturn, 4);
  } else {
    std::fill(bytes.begin(), bytes.end(), x64::kReturn);
  }
}

size_t SpinWaitHintAt(std::span<const uint8_t> bytes, Arch arch) {
  if (arch == Arch::kAarch64) {
    uint32_t word;
    if (bytes.size() < 4) return 0;
    std::memcpy(&word, bytes.data(), 4);
    return word == aarch64::kYield ? 4 : 0;
  }
  return bytes.size() >= 2 && std::equal(std::begin(x64::kPause), std::end(x64::kPause), bytes.begin()) ? 2 : 0;
}

}  // namespace boardsim::cpu
