// Whole boots: the input is a board (see board_bytes.h), booted from power-on through setup,
// ReadyToBoot, unloads and resets. Any fault the emulator reports is a crash; findings are not.
//
// The host images are those in host_images/ beside the program, where fuzz/build.sh puts them,
// else this build's own; BOARDSIM_IMAGES names another folder. BOARDSIM_FUZZ_IMAGES=aarch64 or
// x64 boots the shipped images on the CPU emulator instead, from the build's firmware folder or
// BOARDSIM_FUZZ_IMAGE_DIR. Without them the target says so once and boots the host build.
//
// Built with BOARDSIM_FUZZ_SHIPPED set to "aarch64" or "x64", it is a target of those shipped
// images only (whole_boot_aarch64, whole_boot_x64): from BOARDSIM_FUZZ_IMAGE_DIR, else
// shipped_images/AARCH64 or X64 beside the program, else the build's firmware folder; without
// them it stops.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_bytes.h"
#include "boot/boot_session.h"
#include "boot/fault_expectations.h"
#include "boot/image_choice.h"
#include "loader/image_cache.h"
#include "report/human_report.h"

namespace {

struct Images {
  boardsim::ImageKind kind = boardsim::ImageKind::kHost;
  std::unique_ptr<boardsim::ImageCache> cache;
};

std::string HostImageFolder() {
  if (std::getenv("BOARDSIM_IMAGES") == nullptr) {
    std::error_code error;
    std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "host_images";
    if (!error && std::filesystem::is_directory(beside, error)) return beside.string();
  }
  return boardsim::ImageCache::DefaultDirectory(boardsim::ImageKind::kHost);
}

// The shipped images of a target built for them: the folder named, else the one beside the
// program, else the build's.
std::string ShippedImageFolder(const char *kind) {
  if (const char *folder = std::getenv("BOARDSIM_FUZZ_IMAGE_DIR"); folder != nullptr && *folder != '\0') return folder;
  std::error_code error;
  std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() /
                                 "shipped_images" / (std::string(kind) == "aarch64" ? "AARCH64" : "X64");
  return !error && std::filesystem::is_directory(beside, error) ? beside.string() : "";
}

// The images BOARDSIM_FUZZ_IMAGES names (host, aarch64 or x64) from BOARDSIM_FUZZ_IMAGE_DIR or the
// build's folder, chosen as boardsim's --images and --image-dir choose them; the host build when
// the shipped images are not there.
Images ChooseImages() {
  using boardsim::ImageKind;
#ifdef BOARDSIM_FUZZ_SHIPPED
  const char *kind = BOARDSIM_FUZZ_SHIPPED;
  std::string shippedFolder = ShippedImageFolder(kind);
  const char *folder = shippedFolder.c_str();
#else
  const char *kind = std::getenv("BOARDSIM_FUZZ_IMAGES");
  const char *folder = std::getenv("BOARDSIM_FUZZ_IMAGE_DIR");
#endif
  std::vector<std::string> all(boardsim::kDriverImageNames.begin(), boardsim::kDriverImageNames.end());
  boardsim::ImageChoice choice;
  std::string error;
  if (!boardsim::ChooseImages(kind != nullptr ? kind : "", ImageKind::kHost, folder != nullptr ? folder : "", all, choice,
                              error)) {
    std::fprintf(stderr, "whole_boot_fuzz: BOARDSIM_FUZZ_IMAGES: %s\n", error.c_str());
    std::exit(2);
  }
  if (choice.kind != ImageKind::kHost) {
    if (choice.missing.empty()) {
      std::fprintf(stderr, "whole_boot_fuzz: booting the shipped %s images in %s\n", kind, choice.directory.c_str());
      return {choice.kind, std::move(choice.cache)};
    }
    std::fprintf(stderr,
                 "whole_boot_fuzz: no shipped %s images in %s (%s and %zu more missing; build with "
                 "-DFIRMWARE_IMAGES=ON or set BOARDSIM_FUZZ_IMAGE_DIR)%s\n",
                 kind, choice.directory.c_str(), choice.missing.front().c_str(), choice.missing.size() - 1,
#ifdef BOARDSIM_FUZZ_SHIPPED
                 "");
    std::exit(3);
#else
                 "; booting the host build instead");
#endif
  }
  return {ImageKind::kHost, std::make_unique<boardsim::ImageCache>(HostImageFolder())};
}

// A fault that a failure the board asked for is documented to cause, as the fault sweep takes
// it: an injected call whose row in the drivers' expectations names the fault's kind.
bool CausedByInjectedFailure(const boardsim::Fault &fault, const boardsim::BootReport &report) {
  static const boardsim::FaultExpectations kExpectations = boardsim::DriverFaultExpectations();
  for (const boardsim::BootTrace &trace : report.traces) {
    std::map<std::pair<std::string, std::string>, uint32_t> ordinals;
    for (const boardsim::TraceEvent &event : trace.events) {
      if (event.kind != boardsim::TraceKind::Service) continue;
      std::string driver = event.image >= 0 ? trace.images[size_t(event.image)] : std::string();
      uint32_t ordinal = ++ordinals[{driver, event.name}];
      if (!event.injected || (!fault.image.empty() && fault.image != driver)) continue;
      const boardsim::FaultExpectation *expected =
          boardsim::FindFaultExpectation(kExpectations, driver, event.name, ordinal);
      if (expected != nullptr && fault.kind == expected->consequence) return true;
    }
  }
  return false;
}

}  // namespace

// AddressSanitizer's settings for whole boots, which ASAN_OPTIONS overrides. A boot allocates
// about 600 blocks; with the default settings each one recorded a 30-frame stack, and the
// 256 MiB quarantine handed every boot fresh, cold pages: together about a quarter of a run. A use after free within a boot is still caught: a boot frees far less than 16 MiB. For a
// finding's whole allocation stacks, rerun it with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=4"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Images images = ChooseImages();
  boardsim::BoardConfig board = boardsim::fuzz::DecodeBoard(data, size);
  board.boot.images = images.kind;
  // Service calls are recorded only when failures are asked for, to tell which of them fired.
  boardsim::TraceKinds record = boardsim::TraceKinds::None();
  record.services = !board.fail.empty();
  boardsim::BootReport report = boardsim::RunBoard(board, *images.cache, record);
  std::erase_if(report.faults, [&](const boardsim::Fault &fault) { return CausedByInjectedFailure(fault, report); });
  // The whole report, for a person reproducing one input: BOARDSIM_FUZZ_REPORT=1 for a boot
  // that faults, =all for every boot.
  static const std::string kShowReport = std::getenv("BOARDSIM_FUZZ_REPORT") ? std::getenv("BOARDSIM_FUZZ_REPORT") : "";
  if (kShowReport == "all" || (!kShowReport.empty() && !report.faults.empty())) {
    std::fputs(boardsim::HumanReport(report, {}).c_str(), stderr);
    for (const auto &[service, calls] : board.fail) {
      std::fprintf(stderr, "failing %s calls:", service.c_str());
      for (uint32_t call : calls) std::fprintf(stderr, " %u", call);
      std::fputc('\n', stderr);
    }
  }
  if (!report.faults.empty()) {
    for (const boardsim::Fault &fault : report.faults) {
      std::fprintf(stderr, "FAULT %s%s%s: %s\n", fault.kind.c_str(), fault.image.empty() ? "" : " in ",
                   fault.image.c_str(), fault.detail.c_str());
    }
    __builtin_trap();
  }
  return 0;
}
