#include "call_sites.h"

#include <cstring>

namespace boardsim::symbols {
namespace {

// bl imm26, blr xN.
std::optional<CallSite> Aarch64CallBefore(std::span<const uint8_t> before, uint64_t returnAddress) {
  if (before.size() < 4) return std::nullopt;
  uint32_t word;
  std::memcpy(&word, before.data() + before.size() - 4, 4);
  uint64_t at = returnAddress - 4;
  if ((word & 0xFC000000u) == 0x94000000u) {
    int64_t words = int64_t(int32_t(word << 6) >> 6);
    return CallSite{at, at + uint64_t(words * 4)};
  }
  if ((word & 0xFFFFFC1Fu) == 0xD63F0000u) return CallSite{at, std::nullopt};
  return std::nullopt;
}

// The length of an indirect call (FF /2) starting at BYTES, optionally after a REX prefix; 0 when
// the bytes are none.
size_t X64IndirectCallLength(std::span<const uint8_t> bytes) {
  size_t at = 0;
  if (at < bytes.size() && (bytes[at] & 0xF0) == 0x40) at++;
  if (at + 1 >= bytes.size() || bytes[at] != 0xFF) return 0;
  uint8_t modrm = bytes[at + 1];
  uint8_t mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
  if (reg != 2) return 0;
  size_t length = at + 2;
  if (mod == 3) return length;
  if (rm == 4) {
    if (length >= bytes.size()) return 0;
    uint8_t base = bytes[length] & 7;
    length++;
    if (mod == 0 && base == 5) length += 4;
  } else if (mod == 0 && rm == 5) {
    length += 4;  // rip-relative
  }
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length;
}

// call rel32, or call through a register or memory.
std::optional<CallSite> X64CallBefore(std::span<const uint8_t> before, uint64_t returnAddress) {
  size_t size = before.size();
  if (size >= 5 && before[size - 5] == 0xE8) {
    int32_t displacement;
    std::memcpy(&displacement, before.data() + size - 4, 4);
    return CallSite{returnAddress - 5, returnAddress + uint64_t(int64_t(displacement))};
  }
  // The longest first: a prefix belongs to the call it precedes.
  for (size_t length = size; length >= 2; length--) {
    if (X64IndirectCallLength(before.subspan(size - length)) == length) return CallSite{returnAddress - length, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace

std::optional<CallSite> CallBefore(cpu::Arch arch, std::span<const uint8_t> before, uint64_t returnAddress) {
  return arch == cpu::Arch::kAarch64 ? Aarch64CallBefore(before, returnAddress) : X64CallBefore(before, returnAddress);
}

}  // namespace boardsim::symbols
