// The unwinder on code and stacks of its own: which words of a stack it takes for calls, on both
// architectures, and how it goes on through a service call.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "symbols/unwinder.h"

namespace boardsim::symbols {
namespace {

// Code in this process's memory, cut into functions at the offsets given.
class FakeCode : public CodeMap {
 public:
  FakeCode(const uint8_t *code, size_t size, std::vector<size_t> starts) : begin_(uint64_t(code)), size_(size), starts_(std::move(starts)) {}
  bool IsCode(uint64_t address, uint64_t size) const override {
    return address >= begin_ && address + size <= begin_ + size_;
  }
  std::optional<uint64_t> FunctionStart(uint64_t address) override {
    if (!IsCode(address, 1)) return std::nullopt;
    size_t offset = address - begin_, start = 0;
    for (size_t s : starts_) {
      if (s <= offset) start = s;
    }
    return begin_ + start;
  }
  uint64_t At(size_t offset) const { return begin_ + offset; }

 private:
  uint64_t begin_;
  size_t size_;
  std::vector<size_t> starts_;
};

GuestMemory::Span SpanOf(const std::vector<uint64_t> &stack) {
  return {uint64_t(stack.data()), uint64_t(stack.data() + stack.size())};
}

// The frames' offsets in the code, and which are exact.
std::vector<std::pair<int64_t, bool>> Offsets(const std::vector<UnwoundFrame> &frames, const FakeCode &code) {
  std::vector<std::pair<int64_t, bool>> offsets;
  for (const UnwoundFrame &frame : frames) offsets.emplace_back(int64_t(frame.address - code.At(0)), frame.exact);
  return offsets;
}

uint32_t Bl(size_t from, size_t to) { return 0x94000000u | (uint32_t(int32_t(to - from) / 4) & 0x03FFFFFFu); }

// AArch64: F0 at 0x0, F1 at 0x10 (calls F0 at 0x14, F2 at 0x1c), F2 at 0x28 (calls F1 at 0x2c,
// something through x9 at 0x34).
struct Aarch64Code {
  uint32_t words[16] = {};
  Aarch64Code() {
    for (uint32_t &word : words) word = 0xD503201F;  // nop
    words[5] = Bl(0x14, 0x00);
    words[7] = Bl(0x1c, 0x28);
    words[11] = Bl(0x2c, 0x10);
    words[13] = 0xD63F0120;  // blr x9
  }
};

TEST(Unwinder, Aarch64TakesTheCallsThatReachTheFrameBelow) {
  Aarch64Code bytes;
  FakeCode code(reinterpret_cast<const uint8_t *>(bytes.words), sizeof(bytes.words), {0x00, 0x10, 0x28});
  // Stale: a return from a call of F2 (F0 is below); paint; then the real returns.
  std::vector<uint64_t> stack = {code.At(0x20), 0xC5C5C5C5C5C5C5C5ull, code.At(0x18), 0x1234, code.At(0x30), code.At(0x38)};
  const std::vector<std::pair<int64_t, bool>> expected = {{0x4, true}, {0x14, false}, {0x2c, false}, {0x34, false}};
  for (uint64_t lr : {uint64_t(0), code.At(0x18), code.At(0x8)}) {
    SCOPED_TRACE(lr);
    cpu::GuestCallState call{code.At(0x4), uint64_t(stack.data()), lr, uint64_t(stack.data() + stack.size()), false};
    EXPECT_EQ(Offsets(Unwind(cpu::Arch::kAarch64, std::span(&call, 1), SpanOf(stack), code), code), expected);
  }
  // A stack pointer past the stack reads nothing outside it.
  cpu::GuestCallState below{code.At(0x4), uint64_t(stack.data()) - 4096, 0, uint64_t(stack.data() + 2), false};
  EXPECT_EQ(Offsets(Unwind(cpu::Arch::kAarch64, std::span(&below, 1), SpanOf(stack), code), code),
            (std::vector<std::pair<int64_t, bool>>{{0x4, true}}));
}

TEST(Unwinder, AServiceCallIsExactAndTheScanGoesOnAboveIt) {
  Aarch64Code bytes;
  FakeCode code(reinterpret_cast<const uint8_t *>(bytes.words), sizeof(bytes.words), {0x00, 0x10, 0x28});
  std::vector<uint64_t> stack(8, 0);
  stack[6] = code.At(0x30);  // F2's caller of F1 ... above the outer call's stack pointer
  cpu::GuestCallState calls[] = {
      {0x99990000, uint64_t(&stack[0]), 0, uint64_t(&stack[2]), false},            // branched out of all code
      {0x77770000, uint64_t(&stack[4]), code.At(0x18), uint64_t(&stack[8]), true},  // F1 called a service at 0x14
  };
  auto frames = Unwind(cpu::Arch::kAarch64, calls, SpanOf(stack), code);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].address, 0x99990000u);
  EXPECT_EQ(frames[1].address, code.At(0x14));
  EXPECT_TRUE(frames[1].exact);
  EXPECT_EQ(frames[2].address, code.At(0x2c));
  EXPECT_FALSE(frames[2].exact);
}

TEST(Unwinder, X64KnowsItsCallInstructions) {
  // F0 at 0 (16 bytes of nop); F1 at 0x10: call F0; call [rip+0]; call rax; call [rsp+8];
  // call r11; call [rax+rbx*8+0x100]; then a call of F1 itself at 0x2b (stale for F0).
  std::vector<uint8_t> bytes(16, 0x90);
  auto add = [&](std::initializer_list<uint8_t> instruction) {
    bytes.insert(bytes.end(), instruction);
    return bytes.size();  // the return address's offset
  };
  size_t afterDirect = add({0xE8, 0xEB, 0xFF, 0xFF, 0xFF});  // to 0x15 - 0x15 = 0
  size_t afterRip = add({0xFF, 0x15, 0, 0, 0, 0});
  size_t afterRegister = add({0xFF, 0xD0});
  size_t afterStack = add({0xFF, 0x54, 0x24, 0x08});
  size_t afterRex = add({0x41, 0xFF, 0xD3});
  size_t afterIndexed = add({0xFF, 0x94, 0xD8, 0x00, 0x01, 0x00, 0x00});
  size_t afterStale = add({0xE8, 0, 0, 0, 0});
  ASSERT_EQ(afterDirect, 0x15u);
  FakeCode code(bytes.data(), bytes.size(), {0x00, 0x10});
  std::vector<uint64_t> stack = {code.At(afterStale), code.At(afterDirect), code.At(0x8) /* not after a call */,
                                 code.At(afterRip),   code.At(afterRegister), code.At(afterStack),
                                 code.At(afterRex),   code.At(afterIndexed)};
  cpu::GuestCallState call{code.At(0x3), uint64_t(stack.data()), 0, uint64_t(stack.data() + stack.size()), false};
  std::vector<std::pair<int64_t, bool>> expected = {{0x3, true},
                                                    {0x10, false},
                                                    {int64_t(afterRip - 6), false},
                                                    {int64_t(afterRegister - 2), false},
                                                    {int64_t(afterStack - 4), false},
                                                    {int64_t(afterRex - 3), false},
                                                    {int64_t(afterIndexed - 7), false}};
  EXPECT_EQ(Offsets(Unwind(cpu::Arch::kX64, std::span(&call, 1), SpanOf(stack), code), code), expected);
}

}  // namespace
}  // namespace boardsim::symbols
