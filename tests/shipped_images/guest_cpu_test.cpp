// The CPU emulator's seam on its own, with hand-assembled guest code for both architectures: a
// 64-bit device access arrives as one access, guest and host calls nest both ways, a host
// exception comes out of the outermost call, an image that may not run faults, and nothing of
// the process outside guest memory can be reached.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/guest_object.h"
#include "core/service_functions.h"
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
  uint64_t CallService(uint64_t function, std::span<const uint64_t> args, uint64_t) override {
    return reinterpret_cast<uint64_t (*)(uint64_t)>(function)(args[0]);
  }
  std::vector<uint64_t> DevicePages() override { return {kDevicePage, kDevicePage + 0x1000}; }
  uint64_t MmioRead(uint64_t address, unsigned width) override {
    accesses.push_back({false, address, width, 0});
    return 0xAABBCCDDEEFF0011ull;
  }
  void MmioWrite(uint64_t address, unsigned width, uint64_t value) override {
    accesses.push_back({true, address, width, value});
  }
  void CheckPoolAccess(uint64_t, unsigned, bool, std::string &, std::string &) override {}
  std::vector<Access> accesses;
};

// One guest "image": a page of code placed in guest memory.
struct GuestCode {
  GuestCode(GuestCpu &cpu, const std::vector<uint8_t> &bytes) {
    placement = GuestMemory::Get().PlaceImage(4096);
    std::memcpy(reinterpret_cast<void *>(placement.address), bytes.data(), bytes.size());
    image.id = placement.id;
    image.begin = placement.address;
    image.size = 4096;
    image.pieces = {{0, 4096, UC_PROT_READ | UC_PROT_EXEC}};
    std::string error;
    EXPECT_TRUE(cpu.Install(image, error)) << error;
  }
  ~GuestCode() { GuestMemory::Get().RemoveImage(placement, 4096); }
  uint64_t at(size_t offset) const { return placement.address + offset; }
  GuestMemory::Placement placement;
  GuestImage image;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(word >> (8 * i)));
  }
  return bytes;
}

// Guest functions at offsets 0 (calls table[0], returns its result + 1) and 0x100 (calls
// table[2], returns its result + 2); the function at 0x200 stores its second argument to the
// address in its first and returns what a load from there gives; the one at 0x2C0 returns what
// one load from the address in its first gives (AArch64 an exclusive 8-byte load, X64 4 bytes).
std::vector<uint8_t> Program(Arch arch) {
  std::vector<uint8_t> page(0x300, 0);
  auto place = [&](size_t at, const std::vector<uint8_t> &code) { std::copy(code.begin(), code.end(), page.begin() + long(at)); };
  if (arch == Arch::kAarch64) {
    // stp x29, x30, [sp, #-16]!; ldr x16, [x0, #N]; blr x16; add x0, x0, #K; ldp x29, x30, [sp], #16; ret
    place(0, Words({0xA9BF7BFD, 0xF9400010, 0xD63F0200, 0x91000400, 0xA8C17BFD, 0xD65F03C0}));
    place(0x100, Words({0xA9BF7BFD, 0xF9400810, 0xD63F0200, 0x91000800, 0xA8C17BFD, 0xD65F03C0}));
    // str x1, [x0]; ldr x0, [x0]; ret
    place(0x200, Words({0xF9000001, 0xF9400000, 0xD65F03C0}));
    // ldxr x0, [x0]; ret
    place(0x2C0, Words({0xC85F7C00, 0xD65F03C0}));
  } else {
    // sub rsp, 40; mov rax, [rcx + N]; call rax; add rax, K; add rsp, 40; ret
    place(0, {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x01, 0xFF, 0xD0, 0x48, 0x83, 0xC0, 0x01, 0x48, 0x83, 0xC4, 0x28, 0xC3});
    place(0x100, {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x41, 0x10, 0xFF, 0xD0, 0x48, 0x83, 0xC0, 0x02, 0x48, 0x83, 0xC4,
                  0x28, 0xC3});
    // mov [rcx], rdx; mov rax, [rcx]; ret
    place(0x200, {0x48, 0x89, 0x11, 0x48, 0x8B, 0x01, 0xC3});
    // mov eax, [rcx]; ret
    place(0x2C0, {0x8B, 0x01, 0xC3});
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

class GuestCpuTest : public ::testing::TestWithParam<Arch> {
 protected:
  void SetUp() override {
    cpu_ = std::make_unique<GuestCpu>(GetParam());
    std::string error;
    ASSERT_TRUE(cpu_->ready(error)) << error;
    cpu_->Attach(&host_);
  }
  void TearDown() override { cpu_->Attach(nullptr); }

  GuestMemory::Boot boot_;
  std::unique_ptr<GuestCpu> cpu_;
  StubHost host_;
};

TEST_P(GuestCpuTest, A64BitDeviceAccessArrivesWhole) {
  GuestCode code(*cpu_, Program(GetParam()));
  uint64_t instructions = 0;
  GuestCallEnd end = cpu_->Call(code.at(0x200), std::vector<uint64_t>{kDevicePage + 8, 0x1122334455667788ull}, &instructions);
  ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(end.value, 0xAABBCCDDEEFF0011ull);
  EXPECT_EQ(host_.accesses, (std::vector<Access>{{true, kDevicePage + 8, 8, 0x1122334455667788ull},
                                                 {false, kDevicePage + 8, 8, 0}}));
  EXPECT_EQ(instructions, 3u);
}

// Each device access reaches the device once, as the code made it: an AArch64 exclusive load is
// one read, and an X64 read across the end of one device page into the next is one read of its
// width, with no second read for the piece in the next page.
TEST_P(GuestCpuTest, EachDeviceAccessArrivesOnce) {
  GuestCode code(*cpu_, Program(GetParam()));
  bool a64 = GetParam() == Arch::kAarch64;
  uint64_t address = a64 ? kDevicePage + 16 : kDevicePage + 0xFFE;
  uint64_t instructions = 0;
  GuestCallEnd end = cpu_->Call(code.at(0x2C0), std::vector<uint64_t>{address}, &instructions);
  ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(end.value, a64 ? 0xAABBCCDDEEFF0011ull : 0xEEFF0011ull);
  EXPECT_EQ(host_.accesses, (std::vector<Access>{{false, address, a64 ? 8u : 4u, 0}}));
}

TEST_P(GuestCpuTest, CallsNestBothWaysAndAHostExceptionComesOutOfTheOutermost) {
  gCpu = cpu_.get();
  GuestCode code(*cpu_, Program(GetParam()));
  auto *table = static_cast<uint64_t *>(NewGuestBytes(3 * sizeof(uint64_t)));
  table[0] = reinterpret_cast<uint64_t>(&CallsBackIntoTheGuest);
  table[1] = code.at(0x100);
  table[2] = reinterpret_cast<uint64_t>(&Innermost);
  RecordServiceTable(table, 3 * sizeof(uint64_t));
  uint64_t outer = 0;
  gThrow = false;
  GuestCallEnd end = cpu_->Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer);
  ASSERT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(end.value, (5u + 2) * 10 + 1);  // the outer guest's registers survived the inner call
  EXPECT_GT(end.stackBytes, 0u);
  EXPECT_GT(gInnerInstructions, 0u);  // the inner call's instructions count for it, not the outer

  gThrow = true;
  EXPECT_THROW(cpu_->Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer),
               std::runtime_error);
  gThrow = false;
  end = cpu_->Call(code.at(0), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table)}, &outer);
  EXPECT_EQ(end.value, 71u);  // and the processor serves the next call as before
}

TEST_P(GuestCpuTest, AnImageThatMayNotRunFaultsWhereItIsEntered) {
  GuestCode code(*cpu_, Program(GetParam()));
  cpu_->SetImageRunnable(code.image, false);
  uint64_t instructions = 0;
  GuestCallEnd end = cpu_->Call(code.at(0x200), std::vector<uint64_t>{kDevicePage, 0}, &instructions);
  EXPECT_EQ(end.kind, GuestCallEnd::Kind::kFault);
  EXPECT_EQ(end.address, code.at(0x200));
  cpu_->SetImageRunnable(code.image, true);
  end = cpu_->Call(code.at(0x200), std::vector<uint64_t>{kDevicePage, 0}, &instructions);
  EXPECT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
}

// The emulator's own memory is no guest memory: its heap, its stack and the guest's own code
// (read-execute) refuse a store, which faults at the storing instruction and changes nothing.
TEST_P(GuestCpuTest, OnlyGuestMemoryCanBeWritten) {
  GuestCode code(*cpu_, Program(GetParam()));
  auto heap = std::make_unique<uint64_t>(7);
  uint64_t stack = 9;
  auto *table = static_cast<uint64_t *>(NewGuestBytes(sizeof(uint64_t)));
  struct Target {
    const char *what;
    uint64_t address;
    const char *detail;
  } targets[] = {
      {"the emulator's heap", reinterpret_cast<uint64_t>(heap.get()), "unmapped address"},
      {"the emulator's stack", reinterpret_cast<uint64_t>(&stack), "unmapped address"},
      {"the guest's own code", code.at(0x280), "read-only"},
  };
  for (const Target &target : targets) {
    SCOPED_TRACE(target.what);
    uint64_t instructions = 0;
    GuestCallEnd end = cpu_->Call(code.at(0x200), std::vector<uint64_t>{target.address, 0x5A5A}, &instructions);
    EXPECT_EQ(end.kind, GuestCallEnd::Kind::kFault);
    EXPECT_EQ(end.fault, "cpu-fault");
    EXPECT_NE(end.detail.find(target.detail), std::string::npos) << end.detail;
    EXPECT_EQ(end.pc, code.at(0x200));  // the store, the first instruction
  }
  EXPECT_EQ(*heap, 7u);
  EXPECT_EQ(stack, 9u);
  // Guest memory itself is the guest's to write.
  uint64_t instructions = 0;
  GuestCallEnd end = cpu_->Call(code.at(0x200), std::vector<uint64_t>{reinterpret_cast<uint64_t>(table), 0x5A5A}, &instructions);
  EXPECT_EQ(end.kind, GuestCallEnd::Kind::kReturned) << end.detail;
  EXPECT_EQ(*table, 0x5A5Au);
}

INSTANTIATE_TEST_SUITE_P(BothArchitectures, GuestCpuTest, ::testing::Values(Arch::kAarch64, Arch::kX64),
                         [](const auto &info) { return info.param == Arch::kAarch64 ? "Aarch64" : "X64"; });

}  // namespace
}  // namespace boardsim::cpu
