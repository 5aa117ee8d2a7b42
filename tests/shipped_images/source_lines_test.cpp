// Faults of shipped images name the function and source line they happened at, with the calls
// inlined there, and the calls that led there, read from the debug companion beside each image:
// for each kind of fault, on both architectures, on patched copies of the images the build ships.
// Without a companion, or without llvm-symbolizer, the report is what it was without them.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>

#include "patched_image.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "scenario.h"
#include "service_call_code.h"
#include "symbols/symbolizer.h"

namespace boardsim::testing {
namespace {

#define BS(Member) BootService(offsetof(EFI_BOOT_SERVICES, Member))

constexpr const char *kDriver = "PinDirectionDxe";
// The function the deep cases patch, as the linker map names it: the first the driver's library
// constructors reach, through these calls (innermost first).
constexpr const char *kLeaf = "?GetBoardType@@";
const std::vector<std::string> kLeafCallers = {"IsPl011ConsoleBoard", "SerialPortInitialize", "RunSteps", "_ModuleEntryPoint"};

// The offset in DRIVER's image of the function the linker map names starting with PREFIX.
uint32_t FunctionOffset(ImageKind kind, const std::string &driver, const std::string &prefix) {
  std::filesystem::path images = ShippedImageFolder(kind);
  std::ifstream map(images.parent_path() / "work" / images.filename() / (driver + ".map"));
  std::string line;
  while (std::getline(map, line)) {
    std::istringstream words(line);
    std::string place, name, address;
    if (words >> place >> name >> address && name.rfind(prefix, 0) == 0) return uint32_t(std::stoul(address, nullptr, 16));
  }
  ADD_FAILURE() << "no " << prefix << " in the linker map of " << driver;
  return 0;
}

// AArch64 encodings used below.
constexpr uint32_t kNop = 0xD503201F, kRet = 0xD65F03C0, kYield = 0xD503203F, kUdf = 0x00000000;
constexpr uint32_t kMovX0Zero = 0xD2800000;

// Faulting code patched over the first instructions of the leaf: the report must find the
// driver's own functions above it.
struct DeepCase {
  const char *what;
  ImageKind kind;
  std::vector<uint8_t> code;
  const char *fault;
  uint32_t place;  // the stop's offset from the leaf's first instruction
};

const std::vector<DeepCase> &DeepCases() {
  static const std::vector<DeepCase> cases = {
      {"a read of address 0", ImageKind::kAarch64, Aarch64Code({kNop, kMovX0Zero, 0xF9400000}), "cpu-fault", 8},
      {"a read of address 0", ImageKind::kX64, {0x90, 0x48, 0x8B, 0x04, 0x25, 0, 0, 0, 0}, "cpu-fault", 1},
      {"an undefined instruction", ImageKind::kAarch64, Aarch64Code({kUdf}), "cpu-fault", 0},
      {"an undefined instruction", ImageKind::kX64, {0x0F, 0x0B}, "cpu-fault", 0},
      {"a loop that never ends", ImageKind::kAarch64, Aarch64Code({0x14000000}), "hang", 0},
      {"a loop that never ends", ImageKind::kX64, {0xEB, 0xFE}, "hang", 0},
      // sub sp, sp, #0x1000; str x0, [sp]; b back / the same on X64
      {"a stack that grows for ever", ImageKind::kAarch64, Aarch64Code({0xD14007FF, 0xF90003E0, 0x17FFFFFE}),
       "stack-overflow", 4},
      {"a stack that grows for ever", ImageKind::kX64,
       {0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00, 0x48, 0x89, 0x04, 0x24, 0xEB, 0xF3}, "stack-overflow", 7},
      // x0 = the CPLD's base + 1; ldr w1, [x0]
      {"a misaligned device access", ImageKind::kAarch64, Aarch64Code({0xD2800020, 0xF2B00000, 0xB9400001}),
       "misaligned-mmio", 8},
      {"a dead loop", ImageKind::kAarch64, Aarch64Code({kYield, 0x17FFFFFF}), "halt", 0},
      {"a dead loop", ImageKind::kX64, {0xF3, 0x90, 0xEB, 0xFC}, "halt", 0},
      // x0 = 0x3F0000300, past the 16550's registers; ldrb w1, [x0]; return 0: the boot goes on.
      {"an access no device answers", ImageKind::kAarch64,
       Aarch64Code({0xD2806000, 0xF2BE0000, 0xF2C00060, 0x39400001, kMovX0Zero, kRet}), "unanswered-mmio", 12},
      {"an access no device answers", ImageKind::kX64,
       {0x48, 0xB8, 0x00, 0x03, 0x00, 0xF0, 0x03, 0, 0, 0, 0x8A, 0x08, 0x31, 0xC0, 0xC3}, "unanswered-mmio", 10},
  };
  return cases;
}

BootReport BootPatched(ImageKind kind, bool companions, const std::function<void(PatchedImages &)> &patch) {
  BoardConfig board = Board("[boot]\norder = [\"PinDirectionDxe\"]\nunload = []\n");
  PatchedImages images(kind, companions);
  patch(images);
  ImageCache cache(images.folder().string(), kind);
  return RunBoard(board, cache);
}

// The outermost function of each frame, innermost frame first.
std::vector<std::string> Functions(const std::vector<CodeFrame> &frames) {
  std::vector<std::string> functions;
  for (const CodeFrame &frame : frames) functions.push_back(frame.places.empty() ? "" : frame.places.back().function);
  return functions;
}

TEST(SourceLines, EachFaultKindNamesItsFunctionLineAndCallers) {
  for (const DeepCase &c : DeepCases()) {
    SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(c.kind));
    uint32_t leaf = FunctionOffset(c.kind, kDriver, kLeaf);
    BootReport report = BootPatched(c.kind, true, [&](PatchedImages &images) { images.PatchCode(kDriver, leaf, c.code); });
    ASSERT_FALSE(report.faults.empty());
    const Fault &fault = report.faults[0];
    EXPECT_EQ(fault.kind, c.fault);
    ASSERT_TRUE(fault.where.has_value()) << fault.detail;
    EXPECT_EQ(fault.where->image, kDriver);
    EXPECT_EQ(fault.where->offset, leaf + c.place);
    EXPECT_TRUE(fault.where->exact);
    ASSERT_FALSE(fault.where->places.empty());
    EXPECT_EQ(fault.where->places.back().function, "GetBoardType");
    EXPECT_EQ(fault.where->places.back().file, "lib/platform_support/board_id/board_id.cpp");
    EXPECT_NE(fault.where->places.back().line, 0u);
    EXPECT_EQ(Functions(fault.backtrace), kLeafCallers);
    for (const CodeFrame &frame : fault.backtrace) {
      EXPECT_EQ(frame.image, kDriver);
      EXPECT_FALSE(frame.places.front().file.empty());
      EXPECT_NE(frame.places.front().line, 0u);
    }
  }
}

// Faults at a service call and across one: the place is the call, and a notify function's fault
// leads back through the service that ran it to the call of that service, exactly.
TEST(SourceLines, AServiceCallIsAnExactFrame) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    uint32_t entry = 0;
    // A pointer to nothing: the fault is the driver's, placed at its call of the service.
    BootReport bad = BootPatched(kind, true, [&](PatchedImages &images) {
      entry = images.EntryOffset(kDriver);
      images.PatchEntry(kDriver, ServiceCallCode(kind, {GuestCall{BS(LocateProtocol), {Constant(0x1230), Constant(0), Scratch(0)}}}));
    });
    ASSERT_EQ(bad.faults.size(), 1u);
    EXPECT_EQ(bad.faults[0].kind, "bad-pointer");
    ASSERT_TRUE(bad.faults[0].where.has_value()) << bad.faults[0].detail;
    // The detail names the return address; the place is the call just before it.
    const std::string calledAt = "called at PinDirectionDxe+0x";
    size_t called = bad.faults[0].detail.find(calledAt);
    ASSERT_NE(called, std::string::npos);
    uint64_t returnOffset = std::stoull(bad.faults[0].detail.substr(called + calledAt.size()), nullptr, 16);
    EXPECT_LT(bad.faults[0].where->offset, returnOffset);
    EXPECT_GE(bad.faults[0].where->offset + (kind == ImageKind::kAarch64 ? 4 : 7), returnOffset);
    EXPECT_GT(bad.faults[0].where->offset, entry);

    // CreateEvent with a notify function that faults at once, then SignalEvent: the notify function
    // runs inside the service.
    std::vector<uint8_t> undefined = kind == ImageKind::kAarch64 ? Aarch64Code({kUdf}) : std::vector<uint8_t>{0x0F, 0x0B};
    uint64_t notify = 0;
    BootReport nested = BootPatched(kind, true, [&](PatchedImages &images) {
      std::vector<GuestStep> steps = {
          GuestCall{BS(CreateEvent), {Constant(EVT_NOTIFY_SIGNAL), Constant(TPL_CALLBACK), Data(0), Constant(0), Scratch(0)}},
          GuestCall{BS(SignalEvent), {Loaded(0)}}};
      std::vector<uint8_t> code = ServiceCallCode(kind, steps, undefined);
      notify = entry + code.size() - undefined.size();  // the data ends the code
      images.PatchEntry(kDriver, code);
    });
    ASSERT_EQ(nested.faults.size(), 1u);
    const Fault &fault = nested.faults[0];
    EXPECT_EQ(fault.kind, "cpu-fault");
    ASSERT_TRUE(fault.where.has_value()) << fault.detail;
    EXPECT_EQ(fault.where->offset, notify);
    ASSERT_EQ(fault.backtrace.size(), 1u);
    EXPECT_TRUE(fault.backtrace[0].exact);
    EXPECT_GT(fault.backtrace[0].offset, entry);
    EXPECT_LT(fault.backtrace[0].offset, notify);
  }
}

// A call that returns against the convention is placed at the function called; nothing called it
// but the emulator.
TEST(SourceLines, AConventionBrokenIsPlacedAtTheFunction) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    // x19 / rbx = 0x1234, return 0
    std::vector<uint8_t> code = kind == ImageKind::kAarch64 ? Aarch64Code({0xD2824693, kMovX0Zero, kRet})
                                                            : std::vector<uint8_t>{0xBB, 0x34, 0x12, 0, 0, 0x31, 0xC0, 0xC3};
    uint32_t entry = 0;
    BootReport report = BootPatched(kind, true, [&](PatchedImages &images) {
      entry = images.EntryOffset(kDriver);
      images.PatchEntry(kDriver, code);
    });
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_EQ(report.faults[0].kind, "calling-convention");
    ASSERT_TRUE(report.faults[0].where.has_value());
    EXPECT_EQ(report.faults[0].where->offset, entry);
    EXPECT_EQ(report.faults[0].where->places.back().function, "_ModuleEntryPoint");
    EXPECT_TRUE(report.faults[0].backtrace.empty());
  }
}

// The text report keeps the fault's line and adds the place under it; the JSON report adds where
// and backtrace. Without companions neither changes.
TEST(SourceLines, ReportsShowThePlaceOnlyWithACompanion) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    uint32_t leaf = FunctionOffset(kind, kDriver, kLeaf);
    std::vector<uint8_t> undefined = kind == ImageKind::kAarch64 ? Aarch64Code({kUdf}) : std::vector<uint8_t>{0x0F, 0x0B};
    auto patch = [&](PatchedImages &images) { images.PatchCode(kDriver, leaf, undefined); };
    BootReport with = BootPatched(kind, true, patch);
    BootReport without = BootPatched(kind, false, patch);
    ASSERT_EQ(with.faults.size(), 1u);
    ASSERT_EQ(without.faults.size(), 1u);
    EXPECT_FALSE(without.faults[0].where.has_value());
    EXPECT_TRUE(without.faults[0].backtrace.empty());
    EXPECT_EQ(with.faults[0].detail, without.faults[0].detail);

    std::string text = HumanReport(with, {}), plain = HumanReport(without, {});
    std::string line = "  cpu-fault in PinDirectionDxe: " + with.faults[0].detail + "\n";
    ASSERT_NE(text.find(line), std::string::npos);
    ASSERT_NE(plain.find(line), std::string::npos);
    std::string under = text.substr(text.find(line) + line.size());
    EXPECT_EQ(under.rfind("    at ", 0), 0u) << under;
    EXPECT_NE(under.find("GetBoardType (lib/platform_support/board_id/board_id.cpp:"), std::string::npos) << under;
    EXPECT_NE(under.find("\n    #1 PinDirectionDxe+0x"), std::string::npos) << under;
    EXPECT_EQ(plain.substr(plain.find(line) + line.size()).rfind("    ", 0), std::string::npos);

    nlohmann::ordered_json json = JsonReport(with), bare = JsonReport(without);
    const auto &fault = json["faults"][0];
    EXPECT_EQ(fault["where"]["image"], kDriver);
    EXPECT_EQ(fault["where"]["offset"], leaf);
    EXPECT_TRUE(fault["where"]["inlined"].is_array());
    EXPECT_TRUE(fault["where"]["line"].is_number());
    EXPECT_FALSE(fault["backtrace"].empty());
    EXPECT_EQ(fault["backtrace"][0]["image"], kDriver);
    EXPECT_FALSE(bare["faults"][0].contains("where"));
    EXPECT_FALSE(bare["faults"][0].contains("backtrace"));
  }
}

// No program to run: nothing is known, and nothing fails.
TEST(SourceLines, WithoutTheSymbolizerNothingIsKnown) {
  symbols::Symbolizer missing("/nonexistent/llvm-symbolizer");
  std::string companion = ShippedImageFolder(ImageKind::kX64) + "/PinDirectionDxe.debug";
  EXPECT_FALSE(missing.Lookup(companion, 0x1000).has_value());
  symbols::Symbolizer found;
  auto known = found.Lookup(companion, 0x1000);
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->places.back().function, "PinDirectionEntryPoint");
  EXPECT_EQ(known->functionStart, 0x1000u);
  // A name the question cannot carry, and a file that is no companion.
  EXPECT_FALSE(found.Lookup("a\"b", 0x1000).has_value());
  EXPECT_FALSE(found.Lookup("/nonexistent.debug", 0x1000).has_value());
  EXPECT_TRUE(found.Lookup(companion, 0x1000).has_value());
}

}  // namespace
}  // namespace boardsim::testing
