// The 40-bit memory population check at ReadyToBoot.
#include <cstring>

#include <platform/memory_map_hob.h>
#include <uefi/hob.h>

#include "machine/machine.h"
#include "scenario.h"

namespace boardsim::testing {
namespace address_width_check_test {
namespace {

struct Region {
  int socket, index;
  uint64_t base, size;
};

// TOML integers stop at 2^63 - 1; board files write larger values as strings.
std::string Number(uint64_t value) {
  return value > uint64_t(INT64_MAX) ? "\"" + std::to_string(value) + "\"" : std::to_string(value);
}

// The order of the tables matters, since a TOML key belongs to the last header above it. PLATFORM
// adds keys to [platform], EXTRA may open a table of its own, and [boot] comes last so that a
// caller can append further boot keys to the result. With no regions the [memory_map] header is
// still written.
std::string Board(const std::vector<Region> &regions, const std::string &platform = "socket_count = 2",
                  const std::string &extra = "") {
  std::string text = "[platform]\nboard_type = 0x14\naddress_width_40bit = true\n" + platform + "\n" + extra +
                     "\n[memory_map]\n";
  for (const auto &r : regions) {
    text += "[[memory_map.region]]\nsocket = " + std::to_string(r.socket) + "\nindex = " + std::to_string(r.index) +
            "\nbase = " + Number(r.base) + "\nsize = " + Number(r.size) + "\n";
  }
  return text + "[boot]\norder = [\"AddressWidthCheckDxe\"]\nunload = []\n";
}

// Both lines are one string, so a match needs them together and in this order.
const std::string kError =
    "ERROR:40Bit is Enabled! System memory configuration error!\nERROR:Please insert Dimms in the recommended "
    "positions.\n";

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct LimitCase {
  const char *what;
  Region region;
  bool fails;
};

// A range may end exactly at its socket's limit: 0x1000 + 0x7FFFFFF000 = 0x8000000000 passes for
// socket 0, and one byte more fails. In the wrapping rows the 64-bit sum comes out small, as in
// 0x2000 + 0xFFFFFFFFFFFFF000 = 0x1000, yet the range must still fail. A base or size of 0 marks
// an empty entry, whatever the other value is.
TEST(AddressWidthCheck, SocketLimits) {
  const uint64_t GiB512 = 0x8000000000ull, TiB = 0x10000000000ull;
  const LimitCase cases[] = {
      {"socket 0 ends at 512 GiB", {0, 0, 0x1000, GiB512 - 0x1000}, false},
      {"socket 0 one byte above", {0, 3, 0x1000, GiB512 - 0x1000 + 1}, true},
      {"socket 1 ends at 1 TiB", {1, 0, GiB512, TiB - GiB512}, false},
      {"socket 1 one byte above", {1, 7, GiB512, TiB - GiB512 + 1}, true},
      {"socket 1 below 512 GiB", {1, 0, 0x1000, 0x1000}, false},
      {"empty: base 0", {0, 0, 0, TiB * 4}, false},
      {"empty: size 0", {0, 0, TiB * 4, 0}, false},
      {"socket 0 end wraps past 2^64", {0, 0, 0x2000, 0xFFFFFFFFFFFFF000ull}, true},
      {"socket 1 end wraps past 2^64", {1, 2, GiB512, 0xFFFFFF8000000001ull}, true},
      {"socket 0 end exactly 2^64", {0, 0, 0x1000, 0xFFFFFFFFFFFFF000ull}, true},
      {"socket 0 base above the limit", {0, 0, 0xFFFFFFFFFFFFF000ull, 0x10}, true},
  };
  for (const auto &c : cases) {
    BootReport report = Boot(Board({c.region}));
    // Two sockets of eight entries each give 16 lines, also when an entry fails, so a failure must
    // not cut the listing short.
    EXPECT_EQ(Count(report.consoleText, "Skt "), 16u) << c.what << ": every entry is listed";
    EXPECT_EQ(report.consoleText.find(kError) != std::string::npos, c.fails) << c.what;
  }
}

TEST(AddressWidthCheck, ErrorLinesOnceAfterTheWholeListing) {
  // Both ranges are over their socket's limit, yet the error text may appear only once.
  BootReport report = Boot(Board({{0, 0, 0x9000000000ull, 0x10}, {1, 5, 0x20000000000ull, 0x10}}));
  // Stops the test when the text is absent, since the subtraction below could then wrap.
  ASSERT_EQ(Count(report.consoleText, kError), 1u);
  EXPECT_EQ(report.consoleText.rfind(kError), report.consoleText.size() - kError.size());
  EXPECT_NE(report.consoleText.find("Skt 1 Index 5: Base = 0x20000000000, Size = 0x10\n"), std::string::npos);
}

struct SocketCase {
  const char *platform;
  uint32_t boardType;
  size_t sockets;
};

TEST(AddressWidthCheck, SocketCount) {
  // A socket count other than 0 decides alone, and 5 is treated as 2. With count 0 the hint
  // decides, 0xAA for two sockets and 0x55 for one. With neither, board type 0x14 has two sockets
  // and the other types tried here have one.
  const SocketCase cases[] = {
      {"socket_count = 5", 0x13, 2},
      {"socket_count = 1\nsocket_hint = 0xAA", 0x14, 1},
      {"socket_count = 0\nsocket_hint = 0xAA", 0x13, 2},
      {"socket_count = 0\nsocket_hint = 0x55", 0x14, 1},
      {"socket_count = 0\nsocket_hint = 0x00", 0x13, 1},
      {"socket_count = 0\nsocket_hint = 0x00", 0x14, 2},
      {"socket_count = 0\nsocket_hint = 0x00", 0x37, 1},
  };
  for (const auto &c : cases) {
    std::string board = Board({{1, 0, 0x20000000000ull, 0x10}}, c.platform);
    // The first "0x14" in the text is the board_type value, because Board writes it ahead of
    // everything a caller supplies. The replacement is decimal, so 0x13 becomes 19.
    board.replace(board.find("0x14"), 4, std::to_string(c.boardType));
    BootReport report = Boot(board);
    EXPECT_EQ(Count(report.consoleText, "Skt "), 8 * c.sockets) << c.platform << " type " << c.boardType;
    // Socket 1's range above 1 TiB only fails where socket 1 is looked at.
    EXPECT_EQ(report.consoleText.find("ERROR:40Bit") != std::string::npos, c.sockets == 2) << c.platform;
  }
}

TEST(AddressWidthCheck, ArmedOnlyByTheMarkerAndRunsAtEveryReadyToBoot) {
  // The appended key lands in [boot], the last table of the text. Each of the two signals prints
  // the listing once, hence two matches for a single entry.
  BootReport armed = Boot(Board({}, "socket_count = 1", "") + "ready_to_boot = 2\n");
  EXPECT_EQ(Count(armed.consoleText, "Skt 0 Index 0:"), 2u);
  EXPECT_TRUE(Driver(armed, "AddressWidthCheckDxe").resident);

  std::string unarmed = Board({{0, 0, 0x9000000000ull, 0x10}});
  // 26 is the length of the text being replaced. The region is above socket 0's limit, so an armed
  // check would print an error, and the empty console shows that none ran.
  unarmed.replace(unarmed.find("address_width_40bit = true"), 26, "address_width_40bit = 0x5A5A5A5B");
  BootReport report = Boot(unarmed);
  EXPECT_EQ(report.consoleText, "");
  EXPECT_TRUE(Calls(report, "CreateEventEx").empty());
  EXPECT_FALSE(Driver(report, "AddressWidthCheckDxe").resident);
}

TEST(AddressWidthCheck, MissingHobAndFailedEventCreation) {
  // Written out by hand because Board adds a [memory_map] table even for an empty list. Without
  // that table the driver stays resident and prints nothing.
  BootReport noHob = Boot("[platform]\nboard_type = 0x14\naddress_width_40bit = true\n"
                          "[boot]\norder = [\"AddressWidthCheckDxe\"]\nunload = []\n");
  EXPECT_EQ(noHob.consoleText, "");
  EXPECT_TRUE(Driver(noHob, "AddressWidthCheckDxe").resident);

  // The region is over the limit, but without the event no check runs, so the creation failure is
  // the only output. The driver still returns success.
  BootReport noEvent = Boot(Board({{0, 0, 0x9000000000ull, 0x10}}, "socket_count = 1", "[fail]\nCreateEventEx = [1]"));
  EXPECT_EQ(noEvent.consoleText, "CreateEventEx CheckNumaInfoCallBack failed! Out of Resources\n");
  EXPECT_EQ(Driver(noEvent, "AddressWidthCheckDxe").status, EFI_SUCCESS);
}

// Damaged HOB lists, fed to the driver in place of the platform's.
class DamagedHobList : public ::testing::Test {
 protected:
  // Starts the driver on an otherwise valid machine whose HOB list pointer has been replaced, then
  // signals ReadyToBoot and returns the console text. The swap must come before the driver is
  // loaded, so that it sees only the damaged list.
  std::string Run(std::vector<uint8_t> list) {
    // The inner Board composes the text. The qualified one, hidden here by the same name, turns it
    // into a BoardConfig.
    BoardConfig board = testing::Board(Board({}, "socket_count = 1"));
    ImageCache cache(BOARDSIM_TEST_IMAGE_DIR);
    PersistentState state;
    Machine machine(board, cache, state);
    // Words of 64 bits keep the list 8-byte aligned, and the size is rounded up, so 9 bytes take
    // two words. As a fixture member the storage outlives the machine that points to it.
    storage_.assign((list.size() + 7) / 8, 0);
    std::memcpy(storage_.data(), list.data(), list.size());
    machine.configurationTables[0].VendorTable = storage_.data();
    std::string error;
    EXPECT_GE(machine.LoadAndStart("AddressWidthCheckDxe", error), 0) << error;
    machine.SignalReadyToBoot();
    EXPECT_TRUE(machine.faults.empty());
    return state.console;
  }
  // A bare HOB header claiming `length` bytes (at least the header is written).
  static void AppendHob(std::vector<uint8_t> &list, uint16_t type, uint16_t length) {
    size_t at = list.size();
    // A claimed length of 0 still appends a whole header, so the reader finds the damaged length
    // inside the list.
    list.resize(at + std::max<size_t>(length, sizeof(EFI_HOB_GENERIC_HEADER)), 0);
    EFI_HOB_GENERIC_HEADER header = {type, length, 0};
    std::memcpy(&list[at], &header, sizeof(header));
  }
  // A GUID HOB with `dataSize` bytes of memory-map data whose first socket-0 range starts at
  // `firstBase` (when the data is long enough to hold it).
  static void AppendGuidHob(std::vector<uint8_t> &list, const EFI_GUID &name, size_t dataSize, uint64_t firstBase = 0) {
    size_t at = list.size();
    // The length field has 16 bits, so the headers and data together must stay below 0x10000.
    AppendHob(list, EFI_HOB_TYPE_GUID_EXTENSION, uint16_t(sizeof(EFI_HOB_GUID_TYPE) + dataSize));
    std::memcpy(&list[at + sizeof(EFI_HOB_GENERIC_HEADER)], &name, sizeof(name));
    // Shorter data stays all zero and firstBase is ignored. In full-length data the other ranges
    // stay zero, which makes them empty entries.
    if (dataSize >= sizeof(MEMORY_MAP_HOB_DATA)) {
      auto *data = reinterpret_cast<MEMORY_MAP_HOB_DATA *>(&list[at + sizeof(EFI_HOB_GUID_TYPE)]);
      data->Region[0][0].Base = firstBase;
      data->Region[0][0].Size = 0x10;
    }
  }
  std::vector<uint64_t> storage_;
  EFI_GUID memoryMap_ = OEM_MEMORY_MAP_HOB_GUID;
  EFI_GUID other_ = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
};

TEST_F(DamagedHobList, ZeroLengthHobEndsTheWalk) {
  std::vector<uint8_t> list;
  AppendHob(list, EFI_HOB_TYPE_GUID_EXTENSION, 0);  // would loop forever if followed
  AppendHob(list, EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  EXPECT_EQ(Run(list), "");
}

TEST_F(DamagedHobList, ShortDataCountsAsMissingWithOneLine) {
  std::vector<uint8_t> list;
  // 0x1000 is the 4096 in the message, which counts the data without the HOB's headers. The data
  // is smaller than MEMORY_MAP_HOB_DATA, so no listing follows.
  AppendGuidHob(list, memoryMap_, 0x1000);
  AppendHob(list, EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  EXPECT_EQ(Run(list), "MemoryMap Guid hob is too short: 4096 bytes\n");
}

TEST_F(DamagedHobList, FirstOfTwoAfterOtherGuidHobsIsUsed) {
  std::vector<uint8_t> list;
  // Each HOB has its own base, so the printed one tells which was used: 0x1111 would mean the GUID
  // was ignored, 0x3333 that the last match won.
  AppendGuidHob(list, other_, sizeof(MEMORY_MAP_HOB_DATA), 0x1111);
  AppendGuidHob(list, memoryMap_, sizeof(MEMORY_MAP_HOB_DATA), 0x2222);
  AppendGuidHob(list, memoryMap_, sizeof(MEMORY_MAP_HOB_DATA), 0x3333);
  AppendHob(list, EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  std::string console = Run(list);
  // rfind from position 0 can match only at the start, so this tests how the console text begins.
  EXPECT_EQ(console.rfind("Skt 0 Index 0: Base = 0x2222, Size = 0x10\n", 0), 0u) << console;
}

}  // namespace
}  // namespace address_width_check_test
}  // namespace boardsim::testing
