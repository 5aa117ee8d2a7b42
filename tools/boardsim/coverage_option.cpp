/*
 * Records which code of the shipped images the emulated processor runs and turns it into an lcov
 * tracefile by source line. Start validates the request, finds the debug companion of each image
 * in the boot order and hooks a recorder into the processor for the image's architecture. The
 * boots then fill the recorder, and Write maps the recorded offsets to lines through the
 * companions. The recording must be started before the boots, written after them and kept alive in
 * between, since its destruction removes the hook.
 */
#include "coverage_option.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "board/image_kind.h"
#include "coverage/lcov_text.h"
#include "coverage/line_table.h"
#include "coverage/source_lines.h"

namespace boardsim {
namespace {

// The companion beside an image: NAME.debug for NAME.efi.
std::string CompanionOf(const std::string &imagePath) {
  return std::filesystem::path(imagePath).replace_extension(".debug").string();
}

// Where the companions' relative source paths start: the checkout this program was built from,
// else the current folder.
std::string SourceRoot() {
  // The error_code overloads report trouble without throwing. A source folder that is gone, as
  // when the program was moved to another machine, therefore just leads to the current folder.
  std::error_code error;
  if (std::filesystem::is_directory(BOARDSIM_SOURCE_DIR, error)) return BOARDSIM_SOURCE_DIR;
  return std::filesystem::current_path(error).string();
}

}  // namespace

void CoverageOption::AddTo(CLI::App &command, const std::string &commandName) {
  test = "boardsim_" + commandName;
  option = command
               .add_option("--coverage", path,
                           "also write which source lines of the shipped images the boots ran to FILE, an lcov "
                           "tracefile (genhtml, IDEs); aarch64 or x64 images only")
               ->type_name("FILE");
}

std::unique_ptr<CoverageRecording> CoverageOption::Start(const PreparedBoard &prepared) const {
  using command_line::Refuse;
  // The option is null if AddTo was never called on this object, so that case counts as not given.
  if (option == nullptr || option->count() == 0) return nullptr;
  if (path == "-") Refuse(kExitUsage, "--coverage needs a file name: the tracefile does not go to standard output");
  OutputFile file;
  file.Check("--coverage", path);
  ImageKind kind = prepared.board.boot.images;
  if (kind == ImageKind::kHost) {
    Refuse(kExitUsage, "--coverage records the shipped images' code: give --images aarch64 or x64 (the host "
                       "build's coverage is scripts/coverage.sh's)");
  }
  std::string folder = prepared.cache->directory();
  std::vector<std::string> images;
  for (const std::string &name : prepared.board.boot.order) {
    std::string image = folder + "/" + name + ".efi";
    // Companions are tested before any boot, because Write needs them only at the end and a long
    // sweep would be lost if one were missing then.
    if (access(CompanionOf(image).c_str(), R_OK) != 0) {
      Refuse(kExitFile, "--coverage needs the debug companion " + CompanionOf(image) +
                            " of every image the board loads: the real-image build writes them beside the images");
    }
    images.push_back(image);
  }
  cpu::GuestCpu &cpu = cpu::GuestCpu::For(kind == ImageKind::kAarch64 ? cpu::Arch::kAarch64 : cpu::Arch::kX64);
  auto recording = std::make_unique<CoverageRecording>(cpu, std::move(file), test);
  // images was filled in boot order, so index i pairs each driver name with its own path.
  for (size_t i = 0; i < images.size(); i++) recording->executed().Expect(prepared.board.boot.order[i], images[i]);
  return recording;
}

CoverageRecording::CoverageRecording(cpu::GuestCpu &cpu, OutputFile file, std::string test)
    : cpu_(cpu), file_(std::move(file)), test_(std::move(test)) {
  if (!cpu_.SetRecorder(&executed_)) {
    command_line::Refuse(kExitFile, "--coverage: the CPU emulator refused the hook that records the code it runs");
  }
}

CoverageRecording::~CoverageRecording() { cpu_.SetRecorder(nullptr); }

bool CoverageRecording::Write() {
  coverage::SourceLines lines;
  std::string root = SourceRoot();
  // The loop covers every image the recorder lists. One unreadable companion gives up the whole
  // tracefile rather than writing one with that image left out.
  for (const auto &[path, image] : executed_.Images()) {
    std::string error;
    std::optional<coverage::LineTable> table = coverage::ReadLineTables(CompanionOf(path), error);
    if (!table) {
      std::cerr << "boardsim: --coverage " << CompanionOf(path) << ": " << error << "\n";
      return false;
    }
    coverage::AddRunLines(*table, image.offsets, root, lines);
  }
  return file_.Write(coverage::LcovText(lines, test_));
}

}  // namespace boardsim
