// Structures drivers own that the emulator walks later: each walk stays inside the bytes it may
// read and ends, however the structure was bent.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <uefi/device_path_nodes.h>

#include "platform/main_formset.h"
#include "service_machine.h"
#include "services/device_path_size.h"

namespace boardsim::testing {
namespace {

// A six-byte hardware node and the end node: ten bytes.
const uint8_t kPath[] = {HARDWARE_DEVICE_PATH, 1, 6, 0, 0, 0, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
// A node that claims two bytes, shorter than its own header.
const uint8_t kShortNode[] = {HARDWARE_DEVICE_PATH, 1, 2, 0, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

// The path is a 6-byte node and a 4-byte end node, so 10 bytes are the least that let the walk
// finish. A failed walk gives size 0, and pastReach tells why: true when the readable bytes ran
// out, false when a node's own length is impossible.
TEST(DevicePathSize, WalksOnlyWhatItMayRead) {
  const struct {
    const char *what;
    const uint8_t *path;
    // How many bytes the walk may read. At 4096 it exceeds the array, so only the end node can
    // stop the walk in time.
    size_t reach;
    DevicePathExtent expected;
  } cases[] = {
      {"the whole path readable", kPath, sizeof(kPath), {sizeof(kPath), false}},
      {"more than the path readable", kPath, 4096, {sizeof(kPath), false}},
      {"the end node cut by one byte", kPath, sizeof(kPath) - 1, {0, true}},
      {"the end node's header cut", kPath, 8, {0, true}},
      {"the first node's body cut", kPath, 5, {0, true}},
      {"nothing readable", kPath, 0, {0, true}},
      {"a node shorter than its header", kShortNode, sizeof(kShortNode), {0, false}},
  };
  for (const auto &c : cases) {
    DevicePathExtent extent = DevicePathSize(c.path, c.reach);
    EXPECT_EQ(extent.size, c.expected.size) << c.what;
    EXPECT_EQ(extent.pastReach, c.expected.pastReach) << c.what;
  }
}

class ListWalk : public ServiceMachine {};

// Only ForwardLink is ever set here; BackLink stays uninitialised, so the count cannot depend on
// it.
TEST_F(ListWalk, CountsAChainAndRefusesABentOne) {
  LIST_ENTRY head, entries[3];
  // Relinks from the head for each case, so no earlier bend carries over. With a count of 0 the
  // head points to itself, which is the empty list.
  auto chain = [&](size_t count) {
    LIST_ENTRY *previous = &head;
    for (size_t i = 0; i < count; i++) {
      previous->ForwardLink = &entries[i];
      previous = &entries[i];
    }
    previous->ForwardLink = &head;
  };
  const struct {
    const char *what;
    size_t entries;
    std::function<void()> bend;
    // No value means the list was refused, which is distinct from 0 for an empty list. The two
    // rings never come back to the head, so comparing with the head alone would loop forever.
    std::optional<size_t> expected;
  } cases[] = {
      {"an empty list", 0, [] {}, 0},
      {"one entry", 1, [] {}, 1},
      {"two entries", 2, [] {}, 2},
      {"three entries", 3, [] {}, 3},
      {"the last entry points to itself", 3, [&] { entries[2].ForwardLink = &entries[2]; }, std::nullopt},
      {"a ring that leaves the head out", 3, [&] { entries[2].ForwardLink = &entries[0]; }, std::nullopt},
      {"a link of null", 2, [&] { entries[1].ForwardLink = nullptr; }, std::nullopt},
  };
  for (const auto &c : cases) {
    chain(c.entries);
    c.bend();
    EXPECT_EQ(CountListEntries(head, machine), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace boardsim::testing
