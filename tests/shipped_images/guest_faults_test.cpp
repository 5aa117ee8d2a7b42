// Faults of shipped images as the hardware would show them: each reported for its driver with
// the place in the image, and the boot ended there, as real firmware's exception handler would.
#include <gtest/gtest.h>

#include <filesystem>

#include "patched_image.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

std::vector<uint8_t> Aarch64(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(word >> (8 * i)));
  }
  return bytes;
}

struct FaultCase {
  const char *what;
  ImageKind kind;
  std::vector<uint8_t> entry;  // the first instructions of PinDirectionDxe's entry point
  const char *fault;           // the kind of fault reported
  const char *detail;          // words its detail holds
};

const FaultCase kFaultCases[] = {
    {"a read of address 0", ImageKind::kAarch64, Aarch64({0xD2800000, 0xF9400000}), "cpu-fault",
     "8-byte read of unmapped address 0x0"},
    {"a read of address 0", ImageKind::kX64, {0x48, 0x8B, 0x04, 0x25, 0, 0, 0, 0}, "cpu-fault",
     "8-byte read of unmapped address 0x0"},
    {"an undefined instruction", ImageKind::kAarch64, Aarch64({0x00000000}), "cpu-fault", "undefined instruction"},
    {"an undefined instruction", ImageKind::kX64, {0x0F, 0x0B}, "cpu-fault", "undefined instruction"},
    {"a loop that never ends", ImageKind::kAarch64, Aarch64({0x14000000}), "hang", "without returning"},
    {"a loop that never ends", ImageKind::kX64, {0xEB, 0xFE}, "hang", "without returning"},
    // sub sp, sp, #0x1000; str x0, [sp]; b back
    {"a stack that grows for ever", ImageKind::kAarch64, Aarch64({0xD14007FF, 0xF90003E0, 0x17FFFFFE}),
     "stack-overflow", "firmware stack (128 KiB) overflowed"},
    {"a stack that grows for ever", ImageKind::kX64,
     {0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00, 0x48, 0x89, 0x04, 0x24, 0xEB, 0xF3}, "stack-overflow",
     "firmware stack (128 KiB) overflowed"},
    // A branch to the system table, which is data.
    {"a branch into data", ImageKind::kAarch64, Aarch64({0xD61F0020}), "cpu-fault", "a branch into data"},
    {"a branch into data", ImageKind::kX64, {0xFF, 0xE2}, "cpu-fault", "a branch into data"},
    // x0 = the CPLD's base + 1; ldr w1, [x0]
    {"a misaligned device access", ImageKind::kAarch64, Aarch64({0xD2800020, 0xF2B00000, 0xB9400001}),
     "misaligned-mmio", "misaligned 4-byte access to device memory at 0x80000001"},
    // The dead loop a stack-guard failure ends in: the same halt the host images report.
    {"a dead loop", ImageKind::kAarch64, Aarch64({0xD503203F, 0x17FFFFFF}), "halt", "stopped for good in PinDirectionDxe"},
    {"a dead loop", ImageKind::kX64, {0xF3, 0x90, 0xEB, 0xFC}, "halt", "stopped for good in PinDirectionDxe"},
};

TEST(GuestFaults, EachIsReportedForItsDriverAndEndsTheBoot) {
  BoardConfig board = Board(R"(
[boot]
order = ["PinDirectionDxe", "AddressWidthCheckDxe"]
)");
  for (const FaultCase &c : kFaultCases) {
    SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(c.kind));
    std::filesystem::path folder = FolderWithPatchedEntry(c.kind, "PinDirectionDxe", c.entry);
    BootReport report;
    {
      ImageCache cache(folder.string(), c.kind);
      report = RunBoard(board, cache);
    }
    std::filesystem::remove_all(folder);
    ASSERT_EQ(report.faults.size(), 1u);
    const Fault &fault = report.faults[0];
    EXPECT_EQ(fault.kind, c.fault);
    EXPECT_EQ(fault.image, "PinDirectionDxe");
    EXPECT_NE(fault.detail.find(c.detail), std::string::npos) << fault.detail;
    // A branch faults at its target: the place is where it went, not where it came from.
    if (fault.kind != "halt" && std::string(c.what) != "a branch into data") {
      EXPECT_NE(fault.detail.find("at PinDirectionDxe+0x"), std::string::npos) << fault.detail;
    }
    // The processor stopped for good: nothing after the faulting driver ran.
    EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_ABORTED);
    for (const DriverReport &driver : report.drivers) {
      if (driver.name != "PinDirectionDxe") EXPECT_EQ(driver.round, 0) << driver.name;
    }
  }
}

}  // namespace
}  // namespace boardsim::testing
