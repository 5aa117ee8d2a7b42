// The CPU emulator's seam on its own, with hand-assembled guest code for both architectures:
// a 64-bit device access arrives as one access, guest and host calls nest both ways, a host
// exception comes out of the outermost call, and an image that may not run faults.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

#include "cpu/guest_cpu.h"

namespace boardsim::cpu {
namespace {

constexpr uint64_t kDevicePage = 0x40000000;

struct Access {
  bool write;
  uint64_t address;
  unsigned width;
  uint64_t value;
  bool operator==(const Access &) const = default;
};

class StubHost : public GuestHost {
 public:
  bool IsServiceFunction(uint64_t) override { return true; }
  uint64_t SwapServiceCaller(uint64_t caller) override {
    uint64_t previous = caller_;
    caller_ = caller;
    return previous;
  }
  std::vector<uint64_t> DevicePages() override { return {kDevicePage}; }
  uint64_t MmioRead(uint64_t address, unsigned width) override {
    accesses.push_back({false, address, width, 0});
    return 0xAABBCCDDEEFF0011ull;
  }
  void MmioWrite(uint64_t address, unsigned width, uint64_t value) override {
    accesses.push_back({true, address, width, value});
  }
  uint64_t Entropy() override { return 0; }
  std::vector<Access> accesses;

 private:
  uint64_t caller_ = 0;
};

// One guest "image": a page of code at an address of this process.
struct GuestCode {
  GuestCode(GuestCpu &cpu, const std::vector<uint8_t> &bytes) {
    memory = static_cast<uint8_t *>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memcpy(memory, bytes.data(), bytes.size());
    std::pair<uint32_t, uint32_t> code{0, 4096};
    std::string error;
    EXPECT_TRUE(cpu.MapImage(memory, 4096, {&code, 1}, error)) << error;
  }
  uint64_t at(size_t offset) const { return reinterpret_cast<uint64_t>(memory) + offset; }
  uint8_t *memory;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(word >> (8 * i)));
  }
  return bytes;
}

// Guest functions at offsets 0 (calls table[0], returns its result + 1) and 0x100 (calls
// table[2], returns its result + 2); the device function at 0x200 stores its second argument to
// the address in its first and returns what a load from there gives.
std::vector<uint8_t> Program(Arch arch) {
  std::vector<uint8_t> page(0x300, 0);
  auto place = [&](size_t at, const std::vector<uint8_t> &code) { std::copy(code.begin(), code.end(), page.begin() + long(at)); };
  if (arch == Arch::kAarch64) {
    // stp x29, x30, [sp, #-16]!; ldr x16, [x0, #N]; blr x16; add x0, x0, #K; ldp x29, x30, [sp], #16; ret
    place(0, Words({0xA9BF7BFD, 0xF9400010, 0xD63F0200, 0x91000400, 0xA8C17BFD, 0xD65F03C0}));
    place(0x100, Words({0xA9BF7BFD, 0xF9400810, 0xD63F0200, 0x91000800, 0xA8C17BFD, 0xD65F03C0}));
    // str x1, [x0]; ldr x0, [x0]; ret
    place(0x200, Words({0xF9000001, 0xF9400000, 0xD65F03C0}));
  } else {
    // sub rsp, 40; mov rax, [rcx + N]; call rax; add rax, K; add rsp, 40; ret
    place(0, {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x01, 0xFF, 0xD0, 0x48, 0x83, 0xC0, 0x01, 0x48, 0x83, 0xC4, 0x28, 0xC3});
    place(0x100, {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x41, 0x10, 0xFF, 0xD0, 0x48, 0x83, 0xC0, 0x02, 0x48, 0x83, 0xC4,
                  0x28, 0xC3});
    // mov [rcx], rdx; mov rax, [rcx]; ret
    place(0x200, {0x48, 0x89, 0x11, 0x48, 0x8B, 0x01, 0xC3});
  }
  return page;
}

// The host side of the nested calls: a service that calls back into the guest, and one that
// returns a value or throws.
GuestCpu *gCpu = nullptr;
bool gThrow = false;
uint64_t gInnerInstructions = 0;

__attribute__((aligned(16), noinline)) uint64_t CallsBackIntoTheGuest(uint64_t table) {
  uint64_t inner = reinterpret_cast<const uint64_t *>(table)[1];
  GuestCallEnd end = gCpu->Call(inner, std::vector<uint64_t>{table}, &gInnerInstructions);
  return end.kind == GuestCallEnd::Kind::kReturned ? end.value * 10 : 0;
}

__attribute__((aligned(16), noinline)) uint64_t Innermost(uint64_t) {
  if (gThrow) throw std::runtime_error("from the innermost service");
  return 5;
}

class GuestCpuTest : public ::testing::TestWithParam<Arch> {};

TEST_P(GuestCpuTest, A64BitDeviceAccessArrivesWhole) {
  GuestCpu cpu(GetParam());
  std::string error;
  ASSERT_TRUE(cpu.ready(error)) << error;
  StubHost host;
  cpu.Attach(&host);
  GuestCode code(cpu, Program(GetParam()));
  uint64_t instructions = 0;
  GuestCallEnd end = cpu.Call(code.at(0x200), std::vector<uint64_t>{kDevicePage + 8, 0x1122334455667788ull}, &instructions);
  ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(end.value, 0xAABBCCDDEEFF0011ull);
  EXPECT_EQ(host.accesses, (std::vector<Access>{{true, kDevicePage + 8, 8, 0x1122334455667788ull},
                                                {false, kDevicePage + 8, 8, 0}}));
  EXPECT_EQ(instructions, 3u);
  cpu.Attach(nullptr);
}

TEST_P(GuestCpuTest, CallsNestBothWaysAndAHostExceptionComesOutOfTheOutermost) {
  GuestCpu cpu(GetParam());
  StubHost host;
  cpu.Attach(&host);
  gCpu = &cpu;
  GuestCode code(cpu, Program(GetParam()));
  uint64_t table[3] = {reinterpret_cast<uint64_t>(&CallsBackIntoTheGuest), code.at(0x100),
                       reinterpret_cast<uint64_t>(&Innermost)};
  uint64_t outer = 0;
  gThrow = false;
  GuestCallEnd end = cpu.Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer);
  ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(end.value, (5u + 2) * 10 + 1);  // the outer guest's registers survived the inner call
  EXPECT_GT(end.stackBytes, 0u);
  EXPECT_GT(gInnerInstructions, 0u);  // the inner call's instructions count for it, not the outer

  gThrow = true;
  EXPECT_THROW(cpu.Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer),
               std::runtime_error);
  gThrow = false;
  end = cpu.Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer);
  EXPECT_EQ(end.value, 71u);  // and the processor serves the next call as before
  cpu.Attach(nullptr);
}

TEST_P(GuestCpuTest, AnImageThatMayNotRunFaultsWhereItIsEntered) {
  GuestCpu cpu(GetParam());
  StubHost host;
  cpu.Attach(&host);
  GuestCode code(cpu, Program(GetParam()));
  cpu.SetImageRunnable(code.memory, 4096, false);
  uint64_t instructions = 0;
  GuestCallEnd end = cpu.Call(code.at(0x200), std::vector<uint64_t>{kDevicePage, 0}, &instructions);
  EXPECT_EQ(end.kind, GuestCallEnd::Kind::kFault);
  EXPECT_EQ(end.address, code.at(0x200));
  cpu.SetImageRunnable(code.memory, 4096, true);
  end = cpu.Call(code.at(0x200), std::vector<uint64_t>{kDevicePage, 0}, &instructions);
  EXPECT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  cpu.Attach(nullptr);
}

// Boot after boot, each touching memory of its own that stays the process's: the pages mapped on
// first touch must not pile up past what the CPU emulator can hold (it aborts past about a
// thousand sections).
TEST_P(GuestCpuTest, PagesMappedOnFirstTouchDoNotPileUpAcrossBoots) {
  GuestCpu cpu(GetParam());
  std::string error;
  ASSERT_TRUE(cpu.ready(error)) << error;
  StubHost host;
  GuestCode code(cpu, Program(GetParam()));
  constexpr size_t kBoots = 6000;
  auto *pages = static_cast<uint8_t *>(
      mmap(nullptr, kBoots * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  for (size_t boot = 0; boot < kBoots; boot++) {
    cpu.Attach(&host);
    uint64_t address = reinterpret_cast<uint64_t>(pages + boot * 4096);
    uint64_t instructions = 0;
    GuestCallEnd end = cpu.Call(code.at(0x200), std::vector<uint64_t>{address, boot + 1}, &instructions);
    ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << "boot " << boot << ": " << end.detail;
    ASSERT_EQ(end.value, boot + 1);
    cpu.Attach(nullptr);
  }
  munmap(pages, kBoots * 4096);
}

INSTANTIATE_TEST_SUITE_P(BothArchitectures, GuestCpuTest, ::testing::Values(Arch::kAarch64, Arch::kX64),
                         [](const auto &info) { return info.param == Arch::kAarch64 ? "Aarch64" : "X64"; });

}  // namespace
}  // namespace boardsim::cpu
