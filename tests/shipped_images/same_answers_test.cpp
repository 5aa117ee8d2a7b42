// A boot of the shipped AArch64 and X64 images gives the host build's report, byte for byte,
// but for the kind of image and the cost figures only shipped images have; so do the fault
// sweep and the board matrix.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/board_matrix.h"
#include "boot/fault_sweep.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "report/matrix_table.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

constexpr ImageKind kGuestKinds[] = {ImageKind::kAarch64, ImageKind::kX64};

// One cache per kind for the whole program: the code translated in one boot serves the next.
ImageCache &ShippedCache(ImageKind kind) {
  static ImageCache aarch64(ImageCache::DefaultDirectory(ImageKind::kAarch64), ImageKind::kAarch64);
  static ImageCache x64(ImageCache::DefaultDirectory(ImageKind::kX64), ImageKind::kX64);
  return kind == ImageKind::kAarch64 ? aarch64 : x64;
}

std::vector<std::filesystem::path> BoardFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(BOARDSIM_BOARD_DIR)) {
    if (entry.path().extension() == ".toml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

BoardConfig ReadBoard(const std::filesystem::path &path) {
  BoardConfig board;
  BoardError error;
  EXPECT_TRUE(ReadBoardFile(path.string(), board, error)) << error.text();
  return board;
}

// The report as both kinds of image must give it: without the kind and the figures.
BootReport WithoutGuestParts(BootReport report) {
  report.images.clear();
  for (DriverReport &driver : report.drivers) {
    driver.guest = false;
    driver.figures = {};
  }
  return report;
}

TEST(ShippedImages, EveryBoardGivesTheHostBuildsReport) {
  TraceSelection everything{true, true, true, true};
  auto files = BoardFiles();
  ASSERT_GE(files.size(), 3u);
  for (const auto &path : files) {
    BoardConfig board = ReadBoard(path);
    BootReport host = WithoutGuestParts(RunBoard(board, TestImageCache()));
    for (ImageKind kind : kGuestKinds) {
      SCOPED_TRACE(path.filename().string() + " with " + ImageKindName(kind) + " images");
      BootReport guest = RunBoard(board, ShippedCache(kind));
      EXPECT_EQ(guest.images, ImageKindName(kind));
      for (const DriverReport &driver : guest.drivers) {
        if (driver.round == 0) continue;
        EXPECT_TRUE(driver.guest) << driver.name;
        EXPECT_GT(driver.figures.entryInstructions, 0u) << driver.name;
        EXPECT_GT(driver.figures.stackBytes, 0u) << driver.name;
      }
      guest = WithoutGuestParts(std::move(guest));
      EXPECT_EQ(JsonReportText(guest), JsonReportText(host));
      EXPECT_EQ(HumanReport(guest, everything), HumanReport(host, everything));
    }
  }
}

// A UART that never sends: every wait of the console runs to its bound (500,000 status reads a
// byte), which the hang budget must not cut, since the code bounds the wait itself.
TEST(ShippedImages, AStuckUartGivesTheHostBuildsReport) {
  struct Case {
    ImageKind kind;
    int boardType;  // 0x13: the 16550; 5: the PL011
  } cases[] = {{ImageKind::kAarch64, 0x13}, {ImageKind::kX64, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(ImageKindName(c.kind)) + " on board type " + std::to_string(c.boardType));
    BoardConfig board = Board("[platform]\nboard_type = " + std::to_string(c.boardType) +
                              "\n[uart]\nstuck = true\n[boot]\norder = [\"NetBootTuningDxe\", \"BootRecordSeedDxe\"]\n"
                              "unload = []\n");
    BootReport host = WithoutGuestParts(RunBoard(board, TestImageCache()));
    BootReport guest = WithoutGuestParts(RunBoard(board, ShippedCache(c.kind)));
    EXPECT_EQ(FaultTexts(guest), std::vector<std::string>{});
    EXPECT_EQ(JsonReportText(guest), JsonReportText(host));
  }
}

TEST(ShippedImages, EveryCallFailedOnceOnEveryBoardIsHandled) {
  for (const auto &path : BoardFiles()) {
    BoardConfig board = ReadBoard(path);
    size_t hostCalls = RunFaultSweep(board, TestImageCache()).calls.size();
    for (ImageKind kind : kGuestKinds) {
      SCOPED_TRACE(path.filename().string() + " with " + ImageKindName(kind) + " images");
      SweepResult result = RunFaultSweep(board, ShippedCache(kind));
      EXPECT_EQ(result.calls.size(), hostCalls);
      std::vector<std::string> findings;
      for (const SweepFinding &finding : result.findings) {
        findings.push_back(finding.call.service + " #" + std::to_string(finding.call.number) + " " + finding.kind + ": " +
                           finding.detail);
      }
      EXPECT_EQ(findings, std::vector<std::string>{});
    }
  }
}

TEST(ShippedImages, BoardMatrixMatchesTheHostBuild) {
  BoardConfig board = ReadBoard(std::filesystem::path(BOARDSIM_BOARD_DIR) / "default.toml");
  std::string host = MatrixTable(RunBoardMatrix(board, TestImageCache(), {0, 255}));
  for (ImageKind kind : kGuestKinds) {
    SCOPED_TRACE(ImageKindName(kind));
    EXPECT_EQ(MatrixTable(RunBoardMatrix(board, ShippedCache(kind), {0, 255})), host);
  }
}

TEST(ShippedImages, AFolderWithoutTheImagesIsNamedFileByFile) {
  ImageCache cache("/nonexistent-folder", ImageKind::kX64);
  EXPECT_EQ(cache.MissingFiles({"PinDirectionDxe"}),
            (std::vector<std::string>{"/nonexistent-folder/PinDirectionDxe.efi", "/nonexistent-folder/PinDirectionDxe.ffs"}));
  ImageCache shipped(ImageCache::DefaultDirectory(ImageKind::kAarch64), ImageKind::kAarch64);
  std::vector<std::string> all(kDriverImageNames.begin(), kDriverImageNames.end());
  EXPECT_EQ(shipped.MissingFiles(all), std::vector<std::string>{});
}

}  // namespace
}  // namespace boardsim::testing
