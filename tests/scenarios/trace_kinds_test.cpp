// A boot records only the trace kinds asked for (boardsim boot records what --trace names, the
// sweep its service calls, the matrix nothing, --timeline the calls into image code), and what
// it records of a kind, like the rest of the report, is the same as when every kind is recorded.
#include "report/json_report.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

bool Recorded(const TraceKinds &kinds, TraceKind kind) {
  switch (kind) {
    case TraceKind::MmioRead:
    case TraceKind::MmioWrite: return kinds.mmio;
    case TraceKind::Service: return kinds.services;
    case TraceKind::PoolAllocate:
    case TraceKind::PoolFree: return kinds.pool;
    case TraceKind::Bmc: return kinds.bmc;
    case TraceKind::ImageCall: return kinds.timeline;
  }
  return false;
}

// Pool blocks lie wherever the host's allocator put them, different from boot to boot, and
// the timeline's times differ from boot to boot: a pool event's address and a call's time are
// not compared.
bool SameEvent(const TraceEvent &a, const TraceEvent &b) {
  bool pool = a.kind == TraceKind::PoolAllocate || a.kind == TraceKind::PoolFree;
  bool timed = a.kind == TraceKind::Service || a.kind == TraceKind::ImageCall;
  return a.kind == b.kind && a.width == b.width && a.injected == b.injected && a.image == b.image &&
         a.number == b.number && (pool || timed || a.address == b.address) && a.value == b.value &&
         std::string(a.name) == b.name;
}

TEST(TraceKinds, ABootRecordsOnlyTheKindsAskedForAndNothingElseChanges) {
  BoardConfig board = Board(DefaultBoardText());
  const struct {
    const char *why;
    TraceKinds kinds;
  } selections[] = {
      {"nothing", TraceKinds::None()},
      {"service calls (the sweep)", {false, true, false, false}},
      {"MMIO (--trace mmio)", {true, false, false, false}},
      {"pool and BMC", {false, false, true, true}},
      {"the calls into image code (--timeline)", {false, false, false, false, true}},
      {"every kind --trace shows", TraceKinds::All()},
  };
  TraceKinds everything = TraceKinds::All();
  everything.timeline = true;
  BootReport all = RunBoard(board, TestImageCache(), everything);
  for (const auto &selection : selections) {
    SCOPED_TRACE(std::string("recording ") + selection.why);
    BootReport report = RunBoard(board, TestImageCache(), selection.kinds);
    EXPECT_EQ(JsonReportText(report), JsonReportText(all));
    EXPECT_EQ(report.consoleText, all.consoleText);
    ASSERT_EQ(report.traces.size(), all.traces.size());
    for (size_t boot = 0; boot < all.traces.size(); boot++) {
      std::vector<TraceEvent> expected;
      for (const TraceEvent &event : all.traces[boot].events) {
        if (Recorded(selection.kinds, event.kind)) expected.push_back(event);
      }
      const std::vector<TraceEvent> &events = report.traces[boot].events;
      ASSERT_EQ(events.size(), expected.size()) << "boot " << boot;
      for (size_t i = 0; i < events.size(); i++) EXPECT_TRUE(SameEvent(events[i], expected[i])) << "event " << i;
    }
  }
}

}  // namespace
}  // namespace boardsim::testing
