// Faults of shipped images as the hardware would show them, on patched copies of the images the
// build ships: each reported for its driver at the very instruction (IMAGE+0xOFFSET), the boot
// ended there, as real firmware's exception handler would; and code that breaks no rule (a
// spin-wait hint in a bounded loop, a timeout on the counter) running to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "patched_image.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

constexpr const char *kDriver = "PinDirectionDxe";
constexpr int kNoPlace = -1;  // the fault names no instruction (a halt, a branch that faults at its target)

struct FaultCase {
  const char *what;
  ImageKind kind;
  std::vector<uint8_t> entry;  // the first instructions of PinDirectionDxe's entry point
  const char *fault;           // the kind of fault reported; "" for none
  const char *detail;          // words its detail holds
  int place;                   // the faulting instruction's offset from the entry point
};

// AArch64 encodings used below.
constexpr uint32_t kNop = 0xD503201F, kRet = 0xD65F03C0, kYield = 0xD503203F, kUdf = 0x00000000;
constexpr uint32_t kMovX0Zero = 0xD2800000;  // mov x0, #0 (EFI_SUCCESS)

const std::vector<FaultCase> &Cases() {
  static const std::vector<FaultCase> cases = {
      {"a read of address 0", ImageKind::kAarch64, Aarch64Code({kNop, kNop, kMovX0Zero, 0xF9400000}), "cpu-fault",
       "8-byte read of unmapped address 0x0", 12},
      {"a read of address 0", ImageKind::kX64, {0x90, 0x90, 0x48, 0x8B, 0x04, 0x25, 0, 0, 0, 0}, "cpu-fault",
       "8-byte read of unmapped address 0x0", 2},
      {"an undefined instruction", ImageKind::kAarch64, Aarch64Code({kNop, kUdf}), "cpu-fault", "undefined instruction", 4},
      {"an undefined instruction", ImageKind::kX64, {0x90, 0x0F, 0x0B}, "cpu-fault", "undefined instruction", 1},
      {"a loop that never ends", ImageKind::kAarch64, Aarch64Code({0x14000000}), "hang", "without returning", 0},
      {"a loop that never ends", ImageKind::kX64, {0xEB, 0xFE}, "hang", "without returning", 0},
      // sub sp, sp, #0x1000; str x0, [sp]; b back
      {"a stack that grows for ever", ImageKind::kAarch64, Aarch64Code({0xD14007FF, 0xF90003E0, 0x17FFFFFE}),
       "stack-overflow", "firmware stack (128 KiB) overflowed", 4},
      {"a stack that grows for ever", ImageKind::kX64,
       {0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00, 0x48, 0x89, 0x04, 0x24, 0xEB, 0xF3}, "stack-overflow",
       "firmware stack (128 KiB) overflowed", 7},
      // A frame of 1 MiB, far past the stack's bottom, as a large local array without stack probes.
      {"a frame far past the stack's bottom", ImageKind::kAarch64, Aarch64Code({0xD14403FF, 0xF90003E0}),
       "stack-overflow", "bytes below it", 4},
      {"a frame far past the stack's bottom", ImageKind::kX64,
       {0x48, 0x81, 0xEC, 0x00, 0x00, 0x10, 0x00, 0x48, 0x89, 0x04, 0x24}, "stack-overflow", "bytes below it", 7},
      // A branch to the system table, which is data.
      {"a branch into data", ImageKind::kAarch64, Aarch64Code({0xD61F0020}), "cpu-fault", "a branch into data", kNoPlace},
      {"a branch into data", ImageKind::kX64, {0xFF, 0xE2}, "cpu-fault", "a branch into data", kNoPlace},
      // adr x0, .; str x0, [x0] / lea rax, [rip]; mov [rax], rax: the driver writes its own code.
      {"a write to code", ImageKind::kAarch64, Aarch64Code({0x10000000, 0xF9000000}), "cpu-fault", "read-only", 4},
      {"a write to code", ImageKind::kX64, {0x48, 0x8D, 0x05, 0, 0, 0, 0, 0x48, 0x89, 0x00}, "cpu-fault", "read-only", 7},
      // x0 = the CPLD's base + 1; ldr w1, [x0]
      {"a misaligned device access", ImageKind::kAarch64, Aarch64Code({0xD2800020, 0xF2B00000, 0xB9400001}),
       "misaligned-mmio", "misaligned 4-byte access to device memory at 0x80000001", 8},
      // x0 = the CPLD's base; dc zva, x0: hardware takes an alignment fault on device memory.
      {"a cache line zeroed on device memory", ImageKind::kAarch64, Aarch64Code({0xD2800000, 0xF2B00000, 0xD50B7420}),
       "misaligned-mmio", "dc zva on device memory", 8},
      // The dead loop a stack-guard failure ends in: the same halt the host images report.
      {"a dead loop", ImageKind::kAarch64, Aarch64Code({kYield, 0x17FFFFFF}), "halt",
       "stopped for good in PinDirectionDxe", kNoPlace},
      {"a dead loop", ImageKind::kX64, {0xF3, 0x90, 0xEB, 0xFC}, "halt", "stopped for good in PinDirectionDxe", kNoPlace},
      // The entry point returns with a register its caller keeps changed.
      {"a callee-saved register changed", ImageKind::kAarch64, Aarch64Code({0xD2824693, kMovX0Zero, kRet}),
       "calling-convention", "x19 changed (0x0 before, 0x1234 after)", 0},
      {"a callee-saved register changed", ImageKind::kX64, {0xBB, 0x34, 0x12, 0, 0, 0x31, 0xC0, 0xC3},
       "calling-convention", "rbx changed (0x0 before, 0x1234 after)", 0},
      // sub sp, sp, #16; ret / pop rax; sub rsp, 16; jmp rax
      {"the stack pointer moved", ImageKind::kAarch64, Aarch64Code({0xD10043FF, kMovX0Zero, kRet}),
       "calling-convention", "sp changed", 0},
      {"the stack pointer moved", ImageKind::kX64, {0x58, 0x48, 0x83, 0xEC, 0x10, 0xFF, 0xE0}, "calling-convention",
       "rsp changed", 0},
      {"the direction flag left set", ImageKind::kX64, {0xFD, 0x31, 0xC0, 0xC3}, "calling-convention",
       "the direction flag set", 0},
      // A spin-wait hint is an ordinary instruction: a bounded loop with one ends.
      {"a bounded loop with the spin-wait hint", ImageKind::kAarch64,
       Aarch64Code({0xD2800C80, kYield, 0xF1000400, 0x54FFFFC1, kRet}), "", "", kNoPlace},
      {"a bounded loop with the spin-wait hint", ImageKind::kX64,
       {0xB9, 100, 0, 0, 0, 0xF3, 0x90, 0xFF, 0xC9, 0x75, 0xFA, 0x31, 0xC0, 0xC3}, "", "", kNoPlace},
      // The counter moves while the guest runs: read it, spin 100 times, read it again; the same
      // value twice would reach the undefined instruction.
      {"the counter advances", ImageKind::kAarch64,
       Aarch64Code({0xD53BE042, 0xD2800C80, 0xF1000400, 0x54FFFFE1, 0xD53BE043, 0xEB03005F, 0x54000041, kUdf,
                    kMovX0Zero, kRet}),
       "", "", kNoPlace},
      {"the counter advances", ImageKind::kX64,
       {0x0F, 0x31, 0x49, 0x89, 0xC0, 0xB9, 100, 0, 0, 0, 0xFF, 0xC9, 0x75, 0xFC, 0x0F, 0x31, 0x4C, 0x39, 0xC0, 0x75,
        0x02, 0x0F, 0x0B, 0x31, 0xC0, 0xC3},
       "", "", kNoPlace},
      // cntfrq_el0 reads the counter's documented frequency, 100 MHz.
      {"the counter's frequency", ImageKind::kAarch64,
       Aarch64Code({0xD53BE000, 0xD29C2001, 0xF2A0BEA1, 0xEB01001F, 0x54000040, kUdf, kMovX0Zero, kRet}), "", "",
       kNoPlace},
  };
  return cases;
}

std::string PlaceText(uint32_t offset) {
  char text[48];
  std::snprintf(text, sizeof(text), "at %s+0x%x", kDriver, offset);
  return text;
}

TEST(GuestFaults, EachIsReportedAtItsInstructionAndEndsTheBoot) {
  BoardConfig board = Board(R"(
[boot]
order = ["PinDirectionDxe", "AddressWidthCheckDxe"]
)");
  for (const FaultCase &c : Cases()) {
    SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(c.kind));
    BootReport report;
    uint32_t entry;
    {
      PatchedImages images(c.kind);
      images.PatchEntry(kDriver, c.entry);
      entry = images.EntryOffset(kDriver);
      ImageCache cache(images.folder().string(), c.kind);
      report = RunBoard(board, cache);
    }
    if (*c.fault == '\0') {
      EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
      EXPECT_EQ(Driver(report, kDriver).status, EFI_SUCCESS);
      continue;
    }
    ASSERT_EQ(report.faults.size(), 1u) << FaultTexts(report).front();
    const Fault &fault = report.faults[0];
    EXPECT_EQ(fault.kind, c.fault);
    EXPECT_EQ(fault.image, kDriver);
    EXPECT_NE(fault.detail.find(c.detail), std::string::npos) << fault.detail;
    if (c.place != kNoPlace) EXPECT_NE(fault.detail.find(PlaceText(entry + c.place)), std::string::npos) << fault.detail;
    // The processor stopped for good: nothing after the faulting driver ran.
    EXPECT_EQ(Driver(report, kDriver).status, EFI_ABORTED);
    for (const DriverReport &driver : report.drivers) {
      if (driver.name != kDriver) EXPECT_EQ(driver.round, 0) << driver.name;
    }
  }
}

// A branch into the driver's own data faults at its target, where the data is.
TEST(GuestFaults, ABranchIntoTheDriversDataFaultsThere) {
  BoardConfig board = Board("[boot]\norder = [\"PinDirectionDxe\"]\n");
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    PatchedImages images(kind);
    uint32_t entry = images.EntryOffset(kDriver), data = images.DataOffset(kDriver);
    std::vector<uint8_t> code;
    if (kind == ImageKind::kAarch64) {
      // adrp x0, data; br x0
      int64_t pages = int64_t(data >> 12) - int64_t(entry >> 12);
      uint32_t adrp = 0x90000000u | uint32_t((pages & 3) << 29) | uint32_t(((pages >> 2) & 0x7FFFF) << 5);
      code = Aarch64Code({adrp, 0xD61F0000});
    } else {
      // lea rax, [rip + data]; jmp rax
      int32_t delta = int32_t(data) - int32_t(entry + 7);
      code = {0x48, 0x8D, 0x05, uint8_t(delta), uint8_t(delta >> 8), uint8_t(delta >> 16), uint8_t(delta >> 24), 0xFF, 0xE0};
    }
    images.PatchEntry(kDriver, code);
    ImageCache cache(images.folder().string(), kind);
    BootReport report = RunBoard(board, cache);
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_EQ(report.faults[0].kind, "cpu-fault");
    EXPECT_NE(report.faults[0].detail.find("a branch into data"), std::string::npos) << report.faults[0].detail;
    EXPECT_NE(report.faults[0].detail.find(PlaceText(data & ~0xFFFu)), std::string::npos) << report.faults[0].detail;
  }
}

// Every outermost call starts from the same registers: what one driver leaves in a register its
// caller does not keep (x18, MXCSR) is not what the next driver finds.
TEST(GuestFaults, NoRegisterStateLeaksFromOneDriverToTheNext) {
  BoardConfig board = Board("[boot]\norder = [\"PinDirectionDxe\", \"AddressWidthCheckDxe\"]\nunload = []\n");
  struct Leak {
    ImageKind kind;
    std::vector<uint8_t> leaves, checks;
  } leaks[] = {
      // mov x18, #0x1234 / cbz x18, ok; udf; ok: mov x0, #0; ret
      {ImageKind::kAarch64, Aarch64Code({0xD2824692, kMovX0Zero, kRet}),
       Aarch64Code({0xB4000052, kUdf, kMovX0Zero, kRet})},
      // push 0x7F80; ldmxcsr [rsp]; pop rax; xor eax, eax; ret /
      // sub rsp, 8; stmxcsr [rsp]; mov eax, [rsp]; add rsp, 8; cmp eax, 0x1F80; je ok; ud2; ok: xor eax, eax; ret
      {ImageKind::kX64, {0x68, 0x80, 0x7F, 0, 0, 0x0F, 0xAE, 0x14, 0x24, 0x58, 0x31, 0xC0, 0xC3},
       {0x48, 0x83, 0xEC, 0x08, 0x0F, 0xAE, 0x1C, 0x24, 0x8B, 0x04, 0x24, 0x48, 0x83, 0xC4, 0x08, 0x3D, 0x80, 0x1F, 0,
        0, 0x74, 0x02, 0x0F, 0x0B, 0x31, 0xC0, 0xC3}},
  };
  for (const Leak &leak : leaks) {
    SCOPED_TRACE(ImageKindName(leak.kind));
    PatchedImages images(leak.kind);
    images.PatchEntry("PinDirectionDxe", leak.leaves);
    images.PatchEntry("AddressWidthCheckDxe", leak.checks);
    ImageCache cache(images.folder().string(), leak.kind);
    BootReport report = RunBoard(board, cache);
    EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
    EXPECT_EQ(Driver(report, "AddressWidthCheckDxe").status, EFI_SUCCESS);
  }
}

// A read past a device's registers reaches no device: reported for the driver at its
// instruction like every other fault, and the boot goes on as the host build's does.
TEST(GuestFaults, AnAccessNoDeviceAnswersNamesTheDriverAndThePlace) {
  BoardConfig board = Board("[boot]\norder = [\"PinDirectionDxe\"]\n");
  struct Case {
    ImageKind kind;
    std::vector<uint8_t> code;
    int place;
  } cases[] = {
      // x0 = 0x3F0000300, past the 16550's eight registers; ldrb w1, [x0]; mov x0, #0; ret
      {ImageKind::kAarch64, Aarch64Code({0xD2806000, 0xF2BE0000, 0xF2C00060, 0x39400001, kMovX0Zero, kRet}), 12},
      // mov rax, 0x3F0000300; mov cl, [rax]; xor eax, eax; ret
      {ImageKind::kX64, {0x48, 0xB8, 0x00, 0x03, 0x00, 0xF0, 0x03, 0, 0, 0, 0x8A, 0x08, 0x31, 0xC0, 0xC3}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(ImageKindName(c.kind));
    PatchedImages images(c.kind);
    images.PatchEntry(kDriver, c.code);
    uint32_t entry = images.EntryOffset(kDriver);
    ImageCache cache(images.folder().string(), c.kind);
    BootReport report = RunBoard(board, cache);
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_EQ(report.faults[0].kind, "unanswered-mmio");
    EXPECT_EQ(report.faults[0].image, kDriver);
    EXPECT_NE(report.faults[0].detail.find("1-byte read at 0x3f0000300"), std::string::npos) << report.faults[0].detail;
    EXPECT_NE(report.faults[0].detail.find(PlaceText(entry + c.place)), std::string::npos) << report.faults[0].detail;
    EXPECT_EQ(Driver(report, kDriver).status, EFI_SUCCESS);
  }
}

}  // namespace
}  // namespace boardsim::testing
