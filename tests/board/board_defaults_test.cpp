// What a board is when its file leaves things out, and what the shipped boards say.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "board_reader.h"
#include "parse_board.h"
#include "guid_text.h"

namespace boardsim {
namespace {

// The order expected when a board names none. Vectors compare element by element, so a changed
// order fails just as a missing name does.
const std::vector<std::string> kEightImages = {
    "BootRecordSeedDxe", "PinDirectionDxe",      "ModemProbeDxe",     "NetBootTuningDxe",
    "DimmBusReportDxe",  "AddressWidthCheckDxe", "PasswordNoticeDxe", "SataPortPageDxe"};

// Pins the defaults a board gets from an empty file, so a default changed in the parser shows up
// here.
TEST(BoardDefaults, EmptyFileGivesTheDocumentedBoard) {
  BoardConfig board = ParseBoard("");
  EXPECT_EQ(board.name, "");
  EXPECT_EQ(board.platform.board_type_word, 0xFFu);
  EXPECT_EQ(board.platform.board_signature, 0u);
  EXPECT_EQ(board.platform.console_output, 1u);
  EXPECT_EQ(board.platform.address_width_40bit, 0u);
  EXPECT_EQ(board.platform.socket_count, 0u);
  EXPECT_EQ(board.platform.socket_hint, 0u);
  EXPECT_EQ(board.platform.chip_variant, 0u);
  // No value means the table was left out; an empty table does have one, as the next test checks.
  EXPECT_FALSE(board.console.has_value());
  EXPECT_TRUE(board.memory_words.empty());
  const ClockTime &time = board.clock.time;
  EXPECT_EQ(std::tie(time.year, time.month, time.day, time.hour, time.minute, time.second),
            std::make_tuple(2024, 3, 5, 7, 8, 9));
  EXPECT_EQ(time.nanosecond, 0u);
  EXPECT_FALSE(time.utc_offset_minutes.has_value());
  EXPECT_FALSE(board.clock.unreadable);
  EXPECT_TRUE(board.bmc.present);
  EXPECT_FALSE(board.bmc.transport_error);
  EXPECT_TRUE(board.pcd.first_login_warning_enable);
  EXPECT_FALSE(board.pcd.oem_boot_flag);
  EXPECT_EQ(board.pcd.dhcp6_duid_type, 0);
  EXPECT_EQ(board.pcd.dhcp_retry_count, 0);
  EXPECT_TRUE(board.variables.empty());
  EXPECT_TRUE(board.disks.empty());
  EXPECT_TRUE(board.usb_devices.empty());
  EXPECT_FALSE(board.memory_map.has_value());
  EXPECT_FALSE(board.setup.main_formset);
  EXPECT_EQ(board.setup.enter, 0u);
  EXPECT_EQ(board.boot.order, kEightImages);
  EXPECT_EQ(board.boot.ready_to_boot, 1u);
  EXPECT_TRUE(board.boot.unload.empty());
  EXPECT_EQ(board.boot.resets, 0u);
  EXPECT_EQ(board.boot.dispatch, DispatchMode::kDependencies);
  EXPECT_TRUE(board.protocols.withhold.empty());
  EXPECT_TRUE(board.protocols.after_first_round.empty());
  EXPECT_TRUE(board.fail.empty());
}

// An empty table is not the same as a left-out one for [console] and [memory_map].
TEST(BoardDefaults, EmptyTablesTakeTheirKeyDefaults) {
  // Four headers without keys. Double brackets append to an array in TOML, so the single disk
  // header yields one disk with default values, where an empty file yields none.
  BoardConfig board = ParseBoard("[console]\n[memory_map]\n[[disk]]\n[boot]\n");
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(board.console.has_value());
  EXPECT_EQ(board.console->baud_code, 0);
  EXPECT_EQ(board.console->data_bits, 8);
  EXPECT_EQ(board.console->parity, 1);
  EXPECT_EQ(board.console->stop_bits, 1);
  ASSERT_TRUE(board.memory_map.has_value());
  EXPECT_TRUE(board.memory_map->channels.empty());
  EXPECT_TRUE(board.memory_map->regions.empty());
  ASSERT_EQ(board.disks.size(), 1u);
  const DiskConfig &disk = board.disks[0];
  EXPECT_EQ(disk.interface, DiskInterface::kAhci);
  EXPECT_EQ(disk.channel, 0u);
  EXPECT_EQ(disk.model, "");
  EXPECT_EQ(disk.sectors, 0u);
  EXPECT_TRUE(disk.lba48);
  EXPECT_EQ(disk.logical_sector_bytes, 512u);
  EXPECT_FALSE(disk.atapi);
  EXPECT_EQ(disk.device_path, DevicePathShape::kPciSata);
  EXPECT_FALSE(disk.identify.has_value());
  EXPECT_EQ(disk.fail, DiskFailure::kNone);
  // An empty boot table does not mean an empty order.
  EXPECT_EQ(board.boot.order, kEightImages);
}

// Parses the built-in text and checks what it sets, often in contrast to the defaults above: two
// sockets instead of 0, for instance, and one driver to unload instead of none.
TEST(BoardDefaults, BuiltInBoard) {
  BoardConfig board = ParseBoard(DefaultBoardText());
  EXPECT_EQ(board.name, "Two-socket board with LTE module");
  EXPECT_EQ(board.platform.board_type_word, 0x13u);
  EXPECT_EQ(board.platform.board_signature, 0x3B3B3B3Bu);
  EXPECT_EQ(board.platform.console_output, 1u);
  EXPECT_EQ(board.platform.address_width_40bit, 0x5A5A5A5Au);
  EXPECT_EQ(board.platform.socket_count, 2u);
  EXPECT_FALSE(board.console.has_value());
  // Compares the whole map, so exactly one word may be set. Its address lies above 4 GiB
  // (0x100000000) and needs the 64-bit key.
  EXPECT_EQ(board.memory_words, (std::map<uint64_t, uint32_t>{{0x204590000, 0x41413535}}));

  ASSERT_EQ(board.usb_devices.size(), 2u);
  EXPECT_EQ(board.usb_devices[1].vendor, 0x2C7C);
  EXPECT_EQ(board.usb_devices[1].product, 0x0125);

  ASSERT_EQ(board.disks.size(), 2u);
  for (uint32_t channel = 0; channel < 2; ++channel) {
    EXPECT_EQ(board.disks[channel].interface, DiskInterface::kAhci);
    EXPECT_EQ(board.disks[channel].channel, channel);
    EXPECT_EQ(board.disks[channel].device_path, DevicePathShape::kPciSata);
  }
  EXPECT_EQ(board.disks[0].model, "Micron_5300_MTFDDAK480TDS");
  // Above 2147483647, so a signed 32-bit count would not hold it; at 512 bytes a sector this is
  // about 2 TB.
  EXPECT_EQ(board.disks[1].sectors, 3907029168u);

  ASSERT_TRUE(board.memory_map.has_value());
  EXPECT_FALSE(board.memory_map->channels.empty());
  // The regions must stay inside what the 40-bit check allows, or the default boot would warn.
  for (const MemoryRegionConfig &region : board.memory_map->regions)
    EXPECT_LE(region.base + region.size, region.socket == 0 ? 1ull << 39 : 1ull << 40);

  EXPECT_TRUE(board.setup.main_formset);
  EXPECT_EQ(board.setup.enter, 1u);
  EXPECT_EQ(board.boot.order, kEightImages);
  EXPECT_EQ(board.boot.unload, std::vector<std::string>{"SataPortPageDxe"});
  EXPECT_TRUE(board.pcd.first_login_warning_enable);

  ASSERT_EQ(board.variables.size(), 1u);
  EXPECT_EQ(board.variables[0].name, "SystemUsedPw");
  EXPECT_EQ(FormatGuid(board.variables[0].guid), "dd164ffe-347a-4550-9075-2ce96f374f11");
  EXPECT_EQ(board.variables[0].attributes, 0x7u);
  // Byte 1 is the password flag that scenario_block.h describes; zero means no password is set.
  EXPECT_EQ(board.variables[0].data, (std::vector<uint8_t>{0, 0}));
}

// Reads in binary mode, so line ends are kept and the comparison is byte for byte. A file that
// cannot be opened gives an empty string, which differs from the built-in text and fails the test.
std::string FileText(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The same board exists twice, as built-in text and as default.toml; editing one without the other
// fails here.
TEST(BoardDefaults, BuiltInBoardIsTheShippedFile) {
  EXPECT_EQ(DefaultBoardText(), FileText(std::filesystem::path(BOARDSIM_BOARDS_DIR) / "default.toml"));
}

TEST(BoardDefaults, EveryShippedBoardIsAccepted) {
  int count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(BOARDSIM_BOARDS_DIR)) {
    if (entry.path().extension() != ".toml") continue;
    // Declared inside the loop, so a name read from one file cannot hide a missing name in the
    // next.
    BoardConfig board;
    BoardError error;
    EXPECT_TRUE(ReadBoardFile(entry.path().string(), board, error)) << error.text();
    EXPECT_FALSE(board.name.empty()) << entry.path();
    ++count;
  }
  // Keeps the test from passing on an empty directory, where the loop checks nothing. The default
  // board and the two PL011 boards named in these tests already make three.
  EXPECT_GE(count, 3);
}

TEST(BoardDefaults, Pl011Boards) {
  BoardConfig board5;
  BoardConfig board24;
  BoardError error;
  // The path is joined by literal concatenation, so BOARDSIM_BOARDS_DIR must be a string literal.
  ASSERT_TRUE(ReadBoardFile(BOARDSIM_BOARDS_DIR "/pl011-board5.toml", board5, error)) << error.text();
  ASSERT_TRUE(ReadBoardFile(BOARDSIM_BOARDS_DIR "/pl011-defaults.toml", board24, error)) << error.text();
  EXPECT_EQ(board5.platform.board_type_word, 5u);
  ASSERT_TRUE(board5.console.has_value());
  EXPECT_EQ(board5.console->baud_code, 1);
  EXPECT_TRUE(board5.usb_devices.empty());
  EXPECT_EQ(board5.disks.size(), 1u);
  EXPECT_EQ(board24.platform.board_type_word, 24u);
  EXPECT_FALSE(board24.console.has_value());
}

}  // namespace
}  // namespace boardsim
