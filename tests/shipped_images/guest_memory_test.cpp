// Guest memory as a shipped image meets it, on patched copies of the images the build ships:
// pool and pages misuse caught at the access, like AddressSanitizer but on the shipped bytes;
// a function pointer that leads nowhere answered for by the driver that handed it over; and a
// wild pointer into the emulator's own memory (its heap, its stack, the CPU emulator's memory, a
// report) a fault that changes nothing there and leaves the report's earlier faults in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "patched_image.h"
#include "scenario.h"
#include "service_call_code.h"

namespace boardsim::testing {
namespace {

#define BS(Member) BootService(offsetof(EFI_BOOT_SERVICES, Member))

constexpr const char *kDriver = "PinDirectionDxe";
constexpr const char *kBoard = "[boot]\norder = [\"PinDirectionDxe\"]\n";
constexpr ImageKind kKinds[] = {ImageKind::kAarch64, ImageKind::kX64};
// Past the 16550's eight registers: no device answers there.
constexpr uint64_t kNoDevice = 0x3F0000300;

BootReport BootWithEntry(ImageKind kind, const std::vector<GuestStep> &steps, const std::vector<uint8_t> &data = {}) {
  PatchedImages images(kind);
  images.PatchEntry(kDriver, ServiceCallCode(kind, steps, data));
  ImageCache cache(images.folder().string(), kind);
  return RunBoard(Board(kBoard), cache);
}

GuestCall AllocatePool(uint64_t size) {
  return GuestCall{BS(AllocatePool), {Constant(EfiBootServicesData), Constant(size), Scratch(0)}};
}
GuestCall AllocatePages(uint64_t pages) {
  return GuestCall{BS(AllocatePages),
                   {Constant(AllocateAnyPages), Constant(EfiBootServicesData), Constant(pages), Scratch(0)}};
}
GuestTouch Write(int32_t offset) { return GuestTouch{Loaded(0), offset, true}; }
GuestTouch Read(int32_t offset) { return GuestTouch{Loaded(0), offset, false}; }

struct MisuseCase {
  const char *what;
  std::vector<GuestStep> steps;
  const char *fault;  // "" for none
  std::vector<const char *> words;
};

const std::vector<MisuseCase> &MisuseCases() {
  static const std::vector<MisuseCase> cases = {
      {"a write just past a 64-byte block", {AllocatePool(64), Write(64)}, "pool-overflow",
       {"a 8-byte write", "0 bytes past the end of pool block #", "(64 bytes, allocated by PinDirectionDxe at "
                                                                 "PinDirectionDxe+0x"}},
      {"a write just before a 64-byte block", {AllocatePool(64), Write(-8)}, "pool-overflow",
       {"a 8-byte write", "8 bytes before pool block #"}},
      {"a read past the end", {AllocatePool(64), Read(60)}, "pool-overflow",
       {"a 8-byte read", "60 bytes into pool block #"}},
      {"a write after the block was freed", {AllocatePool(64), GuestCall{BS(FreePool), {Loaded(0)}}, Write(0)},
       "use-after-free", {"0 bytes into pool block #", "freed by PinDirectionDxe at PinDirectionDxe+0x"}},
      {"a write just before allocated pages", {AllocatePages(1), Write(-8)}, "pool-overflow", {"8 bytes before pages #"}},
      {"a read of freed pages",
       {AllocatePages(2), GuestCall{BS(FreePages), {Loaded(0), Constant(2)}}, Read(0)},
       "use-after-free", {"pages #", "freed by PinDirectionDxe"}},
      {"accesses inside the block, then a free",
       {AllocatePool(64), Write(56), Read(0), GuestCall{BS(FreePool), {Loaded(0)}}}, "", {}},
      {"accesses inside allocated pages, then a free",
       {AllocatePages(1), Write(0), Read(248), GuestCall{BS(FreePages), {Loaded(0), Constant(1)}}}, "", {}},
  };
  return cases;
}

TEST(GuestMemory, PoolAndPagesMisuseIsCaughtAtTheAccess) {
  for (ImageKind kind : kKinds) {
    for (const MisuseCase &c : MisuseCases()) {
      SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(kind));
      BootReport report = BootWithEntry(kind, c.steps);
      if (*c.fault == '\0') {
        EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
        EXPECT_EQ(Driver(report, kDriver).status, EFI_SUCCESS);
        continue;
      }
      ASSERT_EQ(report.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(report));
      const Fault &fault = report.faults[0];
      EXPECT_EQ(fault.kind, c.fault);
      EXPECT_EQ(fault.image, kDriver);
      for (const char *word : c.words) EXPECT_NE(fault.detail.find(word), std::string::npos) << fault.detail;
      EXPECT_NE(fault.detail.find(") at PinDirectionDxe+0x"), std::string::npos) << fault.detail;
      EXPECT_EQ(Driver(report, kDriver).status, EFI_ABORTED);
    }
  }
}

// A notify function that leads nowhere is answered for by the driver that created the event; one
// in the driver's own code that faults is placed there, at any depth of nesting, never at an
// address of the emulator.
TEST(GuestMemory, NotifyFunctionsAreAnsweredForByTheirDriver) {
  for (ImageKind kind : kKinds) {
    SCOPED_TRACE(ImageKindName(kind));
    // An undefined instruction, as the notify function's code.
    std::vector<uint8_t> faulting = kind == ImageKind::kAarch64 ? std::vector<uint8_t>{0, 0, 0, 0}
                                                                : std::vector<uint8_t>{0x0F, 0x0B};
    auto signalled = [&](const GuestValue &notify) {
      return std::vector<GuestStep>{
          GuestCall{BS(CreateEvent), {Constant(EVT_NOTIFY_SIGNAL), Constant(TPL_CALLBACK), notify, Constant(0), Scratch(0)}},
          GuestCall{BS(SignalEvent), {Loaded(0)}}};
    };
    BootReport nowhere = BootWithEntry(kind, signalled(Constant(0x1000)));
    ASSERT_EQ(nowhere.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(nowhere));
    EXPECT_EQ(nowhere.faults[0].image, kDriver);
    EXPECT_NE(nowhere.faults[0].detail.find("reached through the notify function of an event that PinDirectionDxe "
                                            "handed over at 0x1000"),
              std::string::npos)
        << nowhere.faults[0].detail;

    BootReport own = BootWithEntry(kind, signalled(Data(0)), faulting);
    ASSERT_EQ(own.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(own));
    EXPECT_EQ(own.faults[0].image, kDriver);
    EXPECT_NE(own.faults[0].detail.find("undefined instruction"), std::string::npos) << own.faults[0].detail;
    EXPECT_NE(own.faults[0].detail.find(" at PinDirectionDxe+0x"), std::string::npos) << own.faults[0].detail;
  }
}

// A writable page of the CPU emulator library's own data.
uint64_t CpuEmulatorData() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long begin, end;
    char rights[8];
    if (line.find("libunicorn") != std::string::npos && std::sscanf(line.c_str(), "%lx-%lx %7s", &begin, &end, rights) == 3 &&
        rights[1] == 'w') {
      return begin;
    }
  }
  ADD_FAILURE() << "no writable page of libunicorn";
  return 0;
}

// A wild pointer into the emulator's own memory: a fault at the write, after the fault the
// driver made before it (an access no device answers), which the report still lists.
TEST(GuestMemory, AWildPointerReachesNoneOfTheEmulatorsMemory) {
  BootReport earlier;
  earlier.faults = {{"leak", "SataPortPageDxe", "pool block #3 of 64 bytes was never freed"}};
  std::vector<Fault> earlierFaults = earlier.faults;
  auto heap = std::make_unique<uint64_t>(0x1111);
  uint64_t stack = 0x2222;
  uint64_t library = CpuEmulatorData();
  std::vector<uint8_t> libraryBefore(64);
  std::memcpy(libraryBefore.data(), reinterpret_cast<const void *>(library), libraryBefore.size());
  const struct {
    const char *what;
    uint64_t address;
  } targets[] = {
      {"the emulator's heap", reinterpret_cast<uint64_t>(heap.get())},
      {"the emulator's stack", reinterpret_cast<uint64_t>(&stack)},
      {"the CPU emulator's memory", library},
      {"a report", reinterpret_cast<uint64_t>(earlier.faults.data())},
  };
  for (ImageKind kind : kKinds) {
    for (const auto &target : targets) {
      SCOPED_TRACE(std::string(target.what) + " on " + ImageKindName(kind));
      BootReport report = BootWithEntry(
          kind, {GuestTouch{Constant(kNoDevice), 0, false}, GuestTouch{Constant(target.address), 0, true}});
      ASSERT_EQ(report.faults.size(), 2u) << ::testing::PrintToString(FaultTexts(report));
      EXPECT_EQ(report.faults[0].kind, "unanswered-mmio");
      EXPECT_EQ(report.faults[1].kind, "cpu-fault");
      EXPECT_EQ(report.faults[1].image, kDriver);
      EXPECT_NE(report.faults[1].detail.find("8-byte write of unmapped address"), std::string::npos)
          << report.faults[1].detail;
    }
  }
  EXPECT_EQ(*heap, 0x1111u);
  EXPECT_EQ(stack, 0x2222u);
  EXPECT_EQ(std::memcmp(libraryBefore.data(), reinterpret_cast<const void *>(library), libraryBefore.size()), 0);
  ASSERT_EQ(earlier.faults.size(), earlierFaults.size());
  for (size_t i = 0; i < earlierFaults.size(); i++) EXPECT_EQ(earlier.faults[i].detail, earlierFaults[i].detail);
}

}  // namespace
}  // namespace boardsim::testing
