// The MMIO bus: one device per address, and accesses no device answers read as all ones and
// are reported.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/byte_registers.h"
#include "devices/mmio_bus.h"

namespace boardsim {
namespace {

// The arguments of the bus's callback, comparable so that whole lists can be checked at once.
struct Unanswered {
  bool write;
  unsigned width;
  uint64_t address;
  bool operator==(const Unanswered &) const = default;
};

// The trace and the list come before the bus, which is built with the one and reports into the
// other. The callback holds this, so the fixture has to stay where it was built.
struct BusFixture {
  explicit BusFixture(TraceKinds kinds = TraceKinds::All()) : trace(kinds) {}
  Trace trace;
  std::vector<Unanswered> unanswered;
  MmioBus bus{trace, [this](bool write, unsigned width, uint64_t address) {
                unanswered.push_back({write, width, address});
              }};
  // The result tells whether the bus took the device; one that overlaps a device already there is
  // turned away.
  bool Add(uint64_t base, uint64_t size) { return bus.Add(std::make_unique<ByteRegisters>("regs", base, size)); }
};

// The device in place covers 0x1000-0x100F. A window from 0x0F00 of size 0x100 ends just below it
// and fits, but with size 0x101 it takes in 0x1000 and is refused.
TEST(MmioBus, RefusesADeviceOverlappingAnother) {
  struct Case {
    const char *why;
    uint64_t base, size;
    bool added;
  } cases[] = {
      {"ends where the other begins", 0x0F00, 0x100, true},
      {"begins where the other ends", 0x1010, 0x10, true},
      {"same window", 0x1000, 0x10, false},
      {"last byte shared", 0x0F00, 0x101, false},
      {"first byte after its start shared", 0x100F, 0x10, false},
      {"inside it", 0x1004, 0x4, false},
      {"around it", 0x0000, 0x10000, false},
  };
  for (const auto &c : cases) {
    BusFixture f;
    ASSERT_TRUE(f.Add(0x1000, 0x10));
    EXPECT_EQ(f.Add(c.base, c.size), c.added) << c.why;
    // A refused device must not stay in the list.
    EXPECT_EQ(f.bus.devices().size(), c.added ? 2u : 1u) << c.why;
  }
}

// Reads no device answers are all ones of the access width, and each is reported once.
TEST(MmioBus, UnansweredReadsAreAllOnesAndReported) {
  // The last two rows do reach a mapped address. Two bytes from 0x100F would need 0x1010, which is
  // outside the window. Four bytes at 0x1000 fit the window, but the device takes no such width,
  // and the bus treats that like an address with no device.
  struct Case {
    const char *why;
    uint64_t address;
    unsigned width;
    uint64_t value;
  } cases[] = {
      {"nothing mapped, byte", 0x2000, 1, 0xFF},
      {"nothing mapped, word", 0x2000, 2, 0xFFFF},
      {"nothing mapped, dword", 0x2000, 4, 0xFFFFFFFF},
      {"nothing mapped, qword", 0x2000, 8, ~0ull},
      {"runs past the device's end", 0x100F, 2, 0xFFFF},
      {"width the device refuses", 0x1000, 4, 0xFFFFFFFF},
  };
  for (const auto &c : cases) {
    BusFixture f;
    ASSERT_TRUE(f.Add(0x1000, 0x10));
    EXPECT_EQ(f.bus.Read(c.address, c.width), c.value) << c.why;
    EXPECT_EQ(f.unanswered, (std::vector<Unanswered>{{false, c.width, c.address}})) << c.why;
    // The trace records the value the firmware received, all ones included. The ASSERT keeps the
    // next line from indexing an empty list.
    ASSERT_EQ(f.trace.events().size(), 1u) << c.why;
    EXPECT_EQ(f.trace.events()[0].value, c.value) << c.why;
  }
}

// The writes go to the last offset of the first device and offset 0 of the second. Reading 0 at
// 0x1000 then shows that the second write did not land in the first device.
TEST(MmioBus, AnsweredAccessesReachTheDeviceAtTheirOffset) {
  BusFixture f;
  ASSERT_TRUE(f.Add(0x1000, 0x10));
  ASSERT_TRUE(f.Add(0x2000, 0x10));
  f.bus.Write(0x100F, 1, 0xA5);
  f.bus.Write(0x2000, 1, 0x5A);
  EXPECT_EQ(f.bus.Read(0x100F, 1), 0xA5u);
  EXPECT_EQ(f.bus.Read(0x2000, 1), 0x5Au);
  EXPECT_EQ(f.bus.Read(0x1000, 1), 0x00u);
  EXPECT_TRUE(f.unanswered.empty());
  // The first address past the first device: an unanswered write is reported too, marked as a
  // write.
  f.bus.Write(0x1010, 1, 1);
  EXPECT_EQ(f.unanswered, (std::vector<Unanswered>{{true, 1, 0x1010}}));
}

// After kUnfoldedReads identical reads in a row, further ones are counted in the last event.
// Anything else in between starts a new run, recorded or not.
TEST(MmioBus, IdenticalReadsInARowFoldIntoTheLast) {
  // kReadA and kReadB read two registers of one device. kService and kPool put other kinds of
  // event in between, and kTake empties the trace.
  enum Op { kReadA, kReadB, kWriteA, kService, kPool, kTake };
  struct Step {
    Op op;
    int times;
  };
  // `number` of each read event in order: 0 for one that holds a single read.
  auto run = [](uint32_t events, uint32_t folded = 0) {
    // Reads that got their own event carry 0, and the last one carries how many more were folded
    // into it. run(kRun, 4) therefore stands for kRun + 4 reads. At least one event is needed,
    // since back() has nothing to return in an empty vector.
    std::vector<uint32_t> numbers(events, 0);
    numbers.back() = folded;
    return numbers;
  };
  // Puts the runs of a row end to end, as their events lie in the trace.
  auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  constexpr uint32_t kRun = Trace::kUnfoldedReads;
  struct Case {
    const char *why;
    std::vector<Step> steps;
    std::vector<uint32_t> numbers;
  } cases[] = {
      {"a full run, nothing folded", {{kReadA, kRun}}, run(kRun)},
      {"four more than a run", {{kReadA, kRun + 4}}, run(kRun, 4)},
      {"a write of the same value in between", {{kReadA, kRun + 1}, {kWriteA, 1}, {kReadA, kRun + 2}},
       join({run(kRun, 1), run(kRun, 2)})},
      {"a service call in between", {{kReadA, kRun + 1}, {kService, 1}, {kReadA, 2}},
       join({run(kRun, 1), run(2)})},
      {"a pool allocation in between", {{kReadA, kRun + 1}, {kPool, 1}, {kReadA, 2}}, join({run(kRun, 1), run(2)})},
      {"another register in between", {{kReadA, kRun}, {kReadB, 1}, {kReadA, 2}}, join({run(kRun), run(1), run(2)})},
      {"a run goes on after a fold", {{kReadA, kRun + 1}, {kReadB, kRun + 3}}, join({run(kRun, 1), run(kRun, 3)})},
      {"the events were taken", {{kReadA, kRun}, {kTake, 1}, {kReadA, 2}}, run(2)},
  };
  // The MMIO events are the same whether the other kinds are recorded or not (--trace mmio).
  constexpr TraceKinds kMmioOnly{true, false, false, false};
  // Under kMmioOnly the service and pool calls leave no event of their own, yet they must still
  // end the run, so both passes expect the same numbers.
  for (const auto &c : cases) for (TraceKinds kinds : {TraceKinds::All(), kMmioOnly}) {
    BusFixture f(kinds);
    ASSERT_TRUE(f.Add(0x1000, 0x10));
    for (const Step &step : c.steps) {
      for (int i = 0; i < step.times; i++) {
        switch (step.op) {
        case kReadA: f.bus.Read(0x1000, 1); break;
        case kReadB: f.bus.Read(0x1001, 1); break;
        // Writes the 0 the register already holds, so the next read returns the same value and it
        // is the write alone that ends the run.
        case kWriteA: f.bus.Write(0x1000, 1, 0); break;
        case kService: f.trace.ServiceBegin("Stall", 1, -1, false); break;
        case kPool: f.trace.Pool(true, -1, 0x5000, 8); break;
        // Drops the events so far. The next read has no last event to fold into, so two new events
        // follow even though the register is the same.
        case kTake: f.trace.Take(); break;
        }
      }
    }
    std::vector<uint32_t> numbers;
    for (const TraceEvent &event : f.trace.events()) {
      // Only reads are compared; the write, service and pool events between them are passed over.
      if (event.kind == TraceKind::MmioRead) numbers.push_back(event.number);
    }
    EXPECT_EQ(numbers, c.numbers) << c.why << (kinds.services ? "" : ", MMIO only");
  }
}

// Reports key registers written by offset or address as lowercase hex without leading zeros.
TEST(MmioBus, RegisterKeysAreHexAsReportsShowThem) {
  // Zero keeps one digit, and the largest value shows that all 64 bits are printed.
  const std::pair<uint64_t, const char *> cases[] = {
      {0, "0x0"}, {0x30, "0x30"}, {0x700A0F812C4ull, "0x700a0f812c4"}, {~0ull, "0xffffffffffffffff"}};
  for (const auto &[value, text] : cases) EXPECT_EQ(HexKey(value), text);
}

// A boot records thousands of events of every kind: each keeps its place and its fields, and
// taking them leaves the trace empty for the next boot.
TEST(MmioBus, EventsKeepTheirOrderAndFieldsInALongTrace) {
  BusFixture f;
  ASSERT_TRUE(f.Add(0x1000, 0x10));
  constexpr int kAccesses = 3000;
  size_t call = 0;
  for (int i = 0; i < kAccesses; i++) {
    // Goes round all 16 registers, with a value that fits the byte written. A write before every
    // read keeps the reads from folding, so each access has its own event.
    f.bus.Write(0x1000 + i % 16, 1, i & 0xFF);
    f.bus.Read(0x1000 + i % 16, 1);
    if (i == kAccesses / 2) {
      // The returned value is the event's index in the trace. ServiceEnd uses it to fill in the
      // result after the pool event has already been added behind it.
      call = f.trace.ServiceBegin("Stall", 7, 3, true);
      f.trace.Pool(true, 2, 0x5000, 24);
      f.trace.ServiceEnd(call, 0x8000000000000002ull);
    }
  }
  std::vector<TraceEvent> events = f.trace.Take();
  // 3000 writes and 3000 reads plus one service and one pool event make 6002; ServiceEnd adds
  // none.
  ASSERT_EQ(events.size(), 2u * kAccesses + 2);
  EXPECT_TRUE(f.trace.events().empty());
  // at walks the events and i the rounds that made them. The two drift apart after the middle
  // round, which added two events more.
  for (size_t at = 0, i = 0; at < events.size(); i++) {
    for (TraceKind kind : {TraceKind::MmioWrite, TraceKind::MmioRead}) {
      // at moves on here, so the index printed by a failed check is one past the event it
      // concerns.
      const TraceEvent &event = events[at++];
      EXPECT_EQ(event.kind, kind) << at;
      EXPECT_EQ(event.width, 1) << at;
      EXPECT_EQ(event.address, 0x1000 + i % 16) << at;
      EXPECT_EQ(event.value, i & 0xFF) << at;
      EXPECT_EQ(event.number, 0u) << at;
      EXPECT_EQ(event.image, -1) << at;
      EXPECT_FALSE(event.injected) << at;
    }
    if (i == kAccesses / 2) {
      // Rounds 0 to 1500 recorded two events each before the service call, so its index is 3002.
      ASSERT_EQ(at, call);
      const TraceEvent &service = events[at++];
      EXPECT_EQ(service.kind, TraceKind::Service);
      EXPECT_STREQ(service.name, "Stall");
      EXPECT_EQ(service.number, 7u);
      EXPECT_EQ(service.image, 3);
      EXPECT_TRUE(service.injected);
      EXPECT_EQ(service.value, 0x8000000000000002ull);
      const TraceEvent &pool = events[at++];
      EXPECT_EQ(pool.kind, TraceKind::PoolAllocate);
      EXPECT_EQ(pool.image, 2);
      EXPECT_EQ(pool.address, 0x5000u);
      EXPECT_EQ(pool.value, 24u);
      EXPECT_STREQ(pool.name, "");
    }
  }
}

}  // namespace
}  // namespace boardsim
