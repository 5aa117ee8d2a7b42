#include "unwinder.h"

#include <algorithm>
#include <cstring>

#include "call_sites.h"

namespace boardsim::symbols {
namespace {

class Walk {
 public:
  Walk(cpu::Arch arch, GuestMemory::Span stack, CodeMap &code) : arch_(arch), stack_(stack), code_(code) {}

  // The call that returns to RETURNADDRESS, when one in an image's code does.
  std::optional<CallSite> CallTo(uint64_t returnAddress) const {
    // The bytes before it, as many as a call may take that are code (X64: fewer at the code's start).
    size_t bytes = arch_ == cpu::Arch::kAarch64 ? 4 : kLongestCall;
    while (bytes >= 2 && (returnAddress < bytes || !code_.IsCode(returnAddress - bytes, bytes))) {
      bytes = arch_ == cpu::Arch::kAarch64 ? 0 : bytes - 1;
    }
    if (bytes < 2) return std::nullopt;
    // Guest memory lies at the same address in this process.
    return CallBefore(arch_, std::span(reinterpret_cast<const uint8_t *>(returnAddress - bytes), bytes), returnAddress);
  }

  bool Readable(uint64_t at) const { return at >= stack_.begin && at + 8 <= stack_.end; }
  uint64_t Word(uint64_t at) const {
    uint64_t value;
    std::memcpy(&value, reinterpret_cast<const void *>(at), 8);
    return value;
  }

  void Add(uint64_t address, bool exact) {
    frames.push_back({address, exact});
    callee_ = code_.FunctionStart(address);
  }
  // A call found on the stack is taken when it may have called the frame below: a direct call
  // only when it goes to that frame's function.
  bool TryCaller(uint64_t returnAddress) {
    std::optional<CallSite> site = CallTo(returnAddress);
    if (!site || (site->target && callee_ && *site->target != *callee_)) return false;
    Add(site->address, false);
    return true;
  }
  void Scan(uint64_t from, uint64_t to) {
    from = std::max(from, stack_.begin);
    from = (from + 7) & ~uint64_t(7);
    to = std::min(to, stack_.end);
    for (uint64_t at = from; at + 8 <= to && frames.size() < kMostFrames; at += 8) TryCaller(Word(at));
  }

  std::vector<UnwoundFrame> frames;

 private:
  cpu::Arch arch_;
  GuestMemory::Span stack_;
  CodeMap &code_;
  std::optional<uint64_t> callee_;
};

}  // namespace

std::vector<UnwoundFrame> Unwind(cpu::Arch arch, std::span<const cpu::GuestCallState> calls, GuestMemory::Span stack,
                                 CodeMap &code) {
  Walk walk(arch, stack, code);
  bool aarch64 = arch == cpu::Arch::kAarch64;
  for (const cpu::GuestCallState &call : calls) {
    if (walk.frames.size() >= kMostFrames) break;
    uint64_t scanFrom = call.sp;
    if (call.atService) {
      // The service's return address is where the guest's call left it.
      uint64_t returnAddress = aarch64 ? call.lr : walk.Readable(call.sp) ? walk.Word(call.sp) : 0;
      if (!aarch64) scanFrom += 8;
      if (std::optional<CallSite> site = walk.CallTo(returnAddress)) walk.Add(site->address, true);
    } else {
      walk.Add(call.pc, true);
      // Before its first call a function still has its return address in x30.
      if (aarch64) walk.TryCaller(call.lr);
    }
    walk.Scan(scanFrom, call.stackTop);
  }
  return walk.frames;
}

}  // namespace boardsim::symbols
