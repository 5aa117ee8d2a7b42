// How the values a board file may write end up in the config, and how refusals are delivered.
#include <gtest/gtest.h>

#include "board_reader.h"
#include "parse_board.h"
#include "guid_text.h"

namespace boardsim {
namespace {

struct PlatformWordCase {
  const char *text;
  uint32_t PlatformInfo::*field;
  uint32_t expected;
};

class PlatformWord : public testing::TestWithParam<PlatformWordCase> {};

TEST_P(PlatformWord, IsStoredAsTheFirmwareReadsIt) {
  BoardConfig board = ParseBoard(std::string("[platform]\n") + GetParam().text);
  EXPECT_EQ(board.platform.*GetParam().field, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PlatformWord,
    testing::Values(
        PlatformWordCase{"board_type = 0x34", &PlatformInfo::board_type_word, 0x34},
        PlatformWordCase{"board_type_word = 0xABCD0005", &PlatformInfo::board_type_word, 0xABCD0005},
        PlatformWordCase{"board_signature = true", &PlatformInfo::board_signature, 0x3B3B3B3B},
        PlatformWordCase{"board_signature = false", &PlatformInfo::board_signature, 0},
        PlatformWordCase{"board_signature = 0x3B3B3B3A", &PlatformInfo::board_signature, 0x3B3B3B3A},
        PlatformWordCase{"console_output = false", &PlatformInfo::console_output, 0},
        PlatformWordCase{"console_output = 7", &PlatformInfo::console_output, 7},
        PlatformWordCase{"address_width_40bit = true", &PlatformInfo::address_width_40bit, 0x5A5A5A5A},
        PlatformWordCase{"address_width_40bit = 4294967295", &PlatformInfo::address_width_40bit, 0xFFFFFFFF},
        PlatformWordCase{"chip_variant = 0x8534", &PlatformInfo::chip_variant, 0x8534}));

TEST(BoardValues, MemoryWordAddressesInDecimalOrHex) {
  BoardConfig board = ParseBoard("[memory_words]\n\"0x2045A0000\" = 1\n\"16\" = 0xFFFFFFFF\n0x20 = 2\n");
  EXPECT_EQ(board.memory_words,
            (std::map<uint64_t, uint32_t>{{0x2045A0000, 1}, {16, 0xFFFFFFFF}, {0x20, 2}}));
}

// Region bases and sizes take any 64-bit value: TOML integers up to 2^63 - 1, strings beyond.
TEST(BoardValues, MemoryRegionTakesAny64BitBaseAndSize) {
  const std::tuple<const char *, uint64_t> cases[] = {
      {"0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFull},
      {"9223372036854775807", 0x7FFFFFFFFFFFFFFFull},
      {"\"0xFFFFFFFFFFFFF000\"", 0xFFFFFFFFFFFFF000ull},
      {"\"18446744073709551615\"", UINT64_MAX},
      {"\"0x10\"", 0x10},
  };
  for (const auto &[text, value] : cases) {
    BoardConfig board = ParseBoard(std::string("[[memory_map.region]]\nsocket = 0\nindex = 0\nbase = ") + text +
                              "\nsize = " + text + "\n");
    ASSERT_TRUE(board.memory_map.has_value()) << text;
    ASSERT_EQ(board.memory_map->regions.size(), 1u) << text;
    EXPECT_EQ(board.memory_map->regions[0].base, value) << text;
    EXPECT_EQ(board.memory_map->regions[0].size, value) << text;
  }
}

TEST(BoardValues, ClockKeepsFractionAndOffset) {
  BoardConfig board = ParseBoard("[clock]\ntime = 1999-12-31T23:59:58.123456789+05:30\nunreadable = true\n");
  const ClockTime &time = board.clock.time;
  EXPECT_EQ(std::tie(time.year, time.month, time.day, time.hour, time.minute, time.second),
            std::make_tuple(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(time.nanosecond, 123456789u);
  EXPECT_EQ(time.utc_offset_minutes, 330);
  EXPECT_TRUE(board.clock.unreadable);
}

TEST(BoardValues, Variable) {
  BoardConfig board = ParseBoard(R"(
[[variable]]
name = "OemConfig1"
guid = "DD164FFE-347A-4550-9075-2CE96F374F11"
attributes = 0x3
data = """
  0001 02
  ff"""
)");
  ASSERT_EQ(board.variables.size(), 1u);
  EXPECT_EQ(FormatGuid(board.variables[0].guid), "dd164ffe-347a-4550-9075-2ce96f374f11");
  EXPECT_EQ(board.variables[0].data, (std::vector<uint8_t>{0x00, 0x01, 0x02, 0xFF}));
}

TEST(BoardValues, DiskWithEveryKey) {
  std::string identify;
  for (int i = 0; i < 512; ++i) identify += (i % 2 ? "ab" : "01 ");
  BoardConfig board = ParseBoard(R"(
[[disk]]
interface = "9e498932-4abc-45af-a34d-0247787be7c6"
channel = 3
model = "  ODD model  "
sectors = 0xFFFFFFFF
lba48 = false
logical_sector_bytes = 4096
atapi = true
device_path = [[0x02, 0x01], [0x01, 0x01], [0x7F, 0x01], [0x03, 0x12], [0x7F, 0xFF]]
identify = ")" + identify + R"("
fail = "which-ide"
[[disk]]
interface = "nvme"
device_path = "end-only"
fail = "identify"
)");
  ASSERT_EQ(board.disks.size(), 2u);
  const DiskConfig &disk = board.disks[0];
  EXPECT_EQ(disk.interface, DiskInterface::kOther);
  EXPECT_EQ(FormatGuid(disk.interface_guid), "9e498932-4abc-45af-a34d-0247787be7c6");
  EXPECT_EQ(disk.channel, 3u);
  EXPECT_EQ(disk.model, "  ODD model  ");
  EXPECT_EQ(disk.sectors, 0xFFFFFFFFu);
  EXPECT_FALSE(disk.lba48);
  EXPECT_EQ(disk.logical_sector_bytes, 4096u);
  EXPECT_TRUE(disk.atapi);
  EXPECT_EQ(disk.device_path, DevicePathShape::kNodeList);
  EXPECT_EQ(disk.device_path_nodes,
            (std::vector<DevicePathNodeKind>{{2, 1}, {1, 1}, {0x7F, 1}, {3, 0x12}, {0x7F, 0xFF}}));
  ASSERT_TRUE(disk.identify.has_value());
  EXPECT_EQ((*disk.identify)[0], 0x01);
  EXPECT_EQ((*disk.identify)[511], 0xAB);
  EXPECT_EQ(disk.fail, DiskFailure::kWhichIde);
  EXPECT_EQ(board.disks[1].interface, DiskInterface::kNvme);
  EXPECT_EQ(board.disks[1].device_path, DevicePathShape::kEndOnly);
  EXPECT_EQ(board.disks[1].fail, DiskFailure::kIdentify);
}

TEST(BoardValues, InlineArrayOfTablesIsTheSameAsHeaders) {
  BoardConfig board = ParseBoard("usb = [{ vendor = 1, product = 2, fail = \"descriptor\" }]\n");
  ASSERT_EQ(board.usb_devices.size(), 1u);
  EXPECT_EQ(board.usb_devices[0].product, 2);
  EXPECT_EQ(board.usb_devices[0].fail, UsbFailure::kDescriptor);
}

TEST(BoardValues, BootSubsetAndFailCallsAscending) {
  BoardConfig board = ParseBoard(R"(
[boot]
order = ["SataPortPageDxe", "ModemProbeDxe"]
unload = ["ModemProbeDxe", "SataPortPageDxe"]
[fail]
AllocatePool = [7, 3]
SendCommand = []
)");
  EXPECT_EQ(board.boot.order, (std::vector<std::string>{"SataPortPageDxe", "ModemProbeDxe"}));
  EXPECT_EQ(board.fail, (FailPlan{{"AllocatePool", {3, 7}}, {"SendCommand", {}}}));
}

TEST(BoardValues, DispatchAndPlatformProtocolsByName) {
  BoardConfig board = ParseBoard(R"(
[boot]
dispatch = "shell"
[protocols]
withhold = ["gIpmiInterfaceProtocolGuid", "gEfiRealTimeClockArchProtocolGuid"]
after_first_round = ["gEfiUsbIoProtocolGuid"]
)");
  EXPECT_EQ(board.boot.dispatch, DispatchMode::kShell);
  Guid ipmi, rtc, usb;
  ASSERT_TRUE(ParseGuid("a37e200e-da90-473b-8bb5-1d7b11ba3233", ipmi));
  ASSERT_TRUE(ParseGuid("27cfac87-46cc-11d4-9a38-0090273fc14d", rtc));
  ASSERT_TRUE(ParseGuid("2b2f68d6-0cd2-44cf-8e8b-bba20b1b5b75", usb));
  EXPECT_EQ(board.protocols.withhold, (std::vector<Guid>{ipmi, rtc}));
  EXPECT_EQ(board.protocols.after_first_round, std::vector<Guid>{usb});
  EXPECT_EQ(ParseBoard("[boot]\ndispatch = \"dependencies\"\n").boot.dispatch, DispatchMode::kDependencies);
}

TEST(BoardRefusal, LeavesTheConfigUntouched) {
  BoardConfig board;
  board.name = "before";
  BoardError error;
  EXPECT_FALSE(ParseBoardText("name = \"after\"\n[platform]\nboard_type = 256\n", "b.toml", board, error));
  EXPECT_EQ(board.name, "before");
  EXPECT_EQ(error.text(), "b.toml:3: platform.board_type: value 256 is out of range 0..255");
}

TEST(BoardRefusal, UnreadableFileIsNamed) {
  BoardConfig board;
  BoardError error;
  for (const char *path : {"/nonexistent/board.toml", BOARDSIM_BOARDS_DIR}) {
    EXPECT_FALSE(ReadBoardFile(path, board, error)) << path;
    EXPECT_EQ(error.file, path);
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.text().find(std::string(path) + ": cannot read"), 0u) << error.text();
  }
}

}  // namespace
}  // namespace boardsim
