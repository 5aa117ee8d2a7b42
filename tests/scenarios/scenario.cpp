/*
 * Runs board text through parsing and a whole boot, then picks events, drivers, variables and
 * faults out of the report. Every boot shares the one image cache. The lookups by boot number use
 * at(), so asking for a boot that did not run throws.
 */
#include "scenario.h"

#include "loader/image_cache.h"

namespace boardsim::testing {

BoardConfig Board(std::string_view toml) {
  BoardConfig board;
  BoardError error;
  // A refused text fails the test without ending it, so the board is returned even then.
  EXPECT_TRUE(ParseBoardText(toml, "test board", board, error)) << error.text();
  return board;
}

ImageCache &TestImageCache() {
  // One cache for the whole test program: images are loaded once and restored for each boot.
  static ImageCache cache(BOARDSIM_TEST_IMAGE_DIR);
  return cache;
}

BootReport Boot(const BoardConfig &board) { return RunBoard(board, TestImageCache()); }

BootReport Boot(std::string_view toml) { return Boot(Board(toml)); }

std::vector<TraceEvent> MmioIn(const BootReport &report, uint64_t begin, uint64_t end, size_t boot) {
  std::vector<TraceEvent> found;
  for (const auto &event : report.traces.at(boot).events) {
    bool mmio = event.kind == TraceKind::MmioRead || event.kind == TraceKind::MmioWrite;
    // The range is half-open: an access at `end` itself is left out.
    if (mmio && event.address >= begin && event.address < end) found.push_back(event);
  }
  return found;
}

std::vector<TraceEvent> Calls(const BootReport &report, std::string_view service, size_t boot) {
  std::vector<TraceEvent> found;
  for (const auto &event : report.traces.at(boot).events) {
    if (event.kind == TraceKind::Service && service == event.name) found.push_back(event);
  }
  return found;
}

const DriverReport &Driver(const BootReport &report, std::string_view name, int boot) {
  for (const auto &driver : report.drivers) {
    if (driver.name == name && driver.boot == boot) return driver;
  }
  ADD_FAILURE() << "no driver " << name << " in boot " << boot;
  // Gives the caller a valid reference after the failure is recorded, so the test can carry on.
  static DriverReport none;
  return none;
}

const Variable *FindVariable(const BootReport &report, std::u16string_view name) {
  for (const auto &variable : report.variables) {
    // Only the name is compared, and the pointer refers into the report, which must outlive it.
    if (variable.name == name) return &variable;
  }
  return nullptr;
}

std::vector<std::string> FaultTexts(const BootReport &report) {
  std::vector<std::string> texts;
  for (const auto &fault : report.faults) texts.push_back(fault.kind + ": " + fault.detail);
  return texts;
}

}  // namespace boardsim::testing
