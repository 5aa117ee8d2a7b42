// The MMIO bus: one device per address, and accesses no device answers read as all ones and
// are reported.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/byte_registers.h"
#include "devices/mmio_bus.h"

namespace boardsim {
namespace {

struct Unanswered {
  bool write;
  unsigned width;
  uint64_t address;
  bool operator==(const Unanswered &) const = default;
};

struct BusFixture {
  Trace trace;
  std::vector<Unanswered> unanswered;
  MmioBus bus{trace, [this](bool write, unsigned width, uint64_t address) {
                unanswered.push_back({write, width, address});
              }};
  bool Add(uint64_t base, uint64_t size) { return bus.Add(std::make_unique<ByteRegisters>("regs", base, size)); }
};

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
    EXPECT_EQ(f.bus.devices().size(), c.added ? 2u : 1u) << c.why;
  }
}

// Reads no device answers are all ones of the access width, and each is reported once.
TEST(MmioBus, UnansweredReadsAreAllOnesAndReported) {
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
    ASSERT_EQ(f.trace.events().size(), 1u) << c.why;
    EXPECT_EQ(f.trace.events()[0].value, c.value) << c.why;
  }
}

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
  f.bus.Write(0x1010, 1, 1);
  EXPECT_EQ(f.unanswered, (std::vector<Unanswered>{{true, 1, 0x1010}}));
}

}  // namespace
}  // namespace boardsim
