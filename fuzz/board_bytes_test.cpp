// The whole-boot input format: the seeds keep the boards they had, the board files and any
// decoded board come back from their bytes, the documented table is the format's, and each kind
// of field reads what a board file may say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "board/device_windows.h"
#include "board/service_names.h"
#include "board/services_that_cannot_fail.h"
#include "board_bytes.h"
#include "board_reader.h"

namespace {

using namespace boardsim;
using namespace boardsim::fuzz;

// Checks the input format from several sides: the seed files against the board texts stored beside
// them and against the current board files, then random, boundary and hand-built inputs. Boards
// are compared through BoardText, so a difference that the records cannot express does not count.
// The usual path is encode, decode, print, and compare with the text of the board it started from.
// The file-based tests read from the source tree named by BOARDSIM_SOURCE_DIR.
const std::filesystem::path kSource = BOARDSIM_SOURCE_DIR;
const std::filesystem::path kSeeds = kSource / "fuzz/corpus/whole_boot";
// What each seed decoded to when it was written: fuzz/seed_boards/<seed>.txt.
const std::filesystem::path kSeedBoards = kSource / "fuzz/seed_boards";

// Binary mode keeps line endings as they are, since the texts are compared exactly. A file that
// cannot be opened gives an empty string, not an exception.
std::string ReadText(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
std::vector<uint8_t> ReadBytes(const std::filesystem::path &path) {
  std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

std::string TextOfBytes(const std::vector<uint8_t> &bytes) { return BoardText(DecodeBoard(bytes.data(), bytes.size())); }
std::string TextAfterBytes(const BoardConfig &board) { return TextOfBytes(EncodeBoard(board)); }

// Checks both ways: each seed needs its stored text, and each stored text needs its seed, so
// neither can be added or removed alone.
TEST(WholeBootSeeds, DecodeToTheBoardsTheyHadWhenWritten) {
  ASSERT_TRUE(std::filesystem::is_directory(kSeeds)) << kSeeds;
  for (const auto &seed : std::filesystem::directory_iterator(kSeeds)) {
    std::filesystem::path board = kSeedBoards / (seed.path().filename().string() + ".txt");
    ASSERT_TRUE(std::filesystem::exists(board)) << board << ": the board of a new seed (board_bytes show " << seed.path()
                                                << ")";
    EXPECT_EQ(TextOfBytes(ReadBytes(seed.path())), ReadText(board))
        << seed.path() << " decodes to another board: a format change must regenerate the seeds and "
        << board;
  }
  for (const auto &board : std::filesystem::directory_iterator(kSeedBoards)) {
    // stem() drops the ".txt" that the first loop appended.
    EXPECT_TRUE(std::filesystem::exists(kSeeds / board.path().stem())) << board.path() << " has no seed";
  }
}

TEST(WholeBootSeeds, AreTheBoardFilesAsTheyAreNow) {
  for (const auto &file : std::filesystem::directory_iterator(kSource / "boards")) {
    BoardConfig board;
    BoardError error;
    // Fatal, because the checks below would otherwise compare a board that was never fully read.
    ASSERT_TRUE(ReadBoardFile(file.path().string(), board, error)) << error.text();
    std::vector<uint8_t> bytes = EncodeBoard(board);
    // Two separate promises: this one says the records can express the whole board, the next that
    // the stored seed is byte for byte what the encoder writes now. Equal text alone would not
    // prove the second, since tag bytes 3 and 21 select the same kind.
    EXPECT_EQ(TextOfBytes(bytes), BoardText(board)) << file.path() << " does not come back from its bytes";
    EXPECT_EQ(bytes, ReadBytes(kSeeds / file.path().stem()))
        << file.path() << ": its seed is stale; board_bytes seed --overwrite fuzz/corpus/whole_boot boards/*.toml";
  }
}

// Any board an input decodes to is one the encoder can say exactly.
TEST(WholeBootInput, EveryDecodedBoardComesBackFromItsBytes) {
  // The fixed seed and the direct use of the engine's output, whose sequence the C++ standard
  // fixes, give the same inputs on each run, so the number in a failure message is enough to find
  // the input again. Lengths run from 0 to 599 bytes.
  std::mt19937 random(20240305);
  for (int i = 0; i < 3000; i++) {
    std::vector<uint8_t> input(random() % 600);
    for (uint8_t &byte : input) byte = uint8_t(random());
    BoardConfig board = DecodeBoard(input.data(), input.size());
    std::string text = BoardText(board);
    ASSERT_EQ(TextAfterBytes(board), text) << "input " << i;
  }
}

// The ends of the ranged fields, where an inverse that is off by one shows.
TEST(WholeBootInput, RangedFieldsComeBackAtTheirEnds) {
  using Change = std::function<void(BoardConfig &)>;
  // Each change is made to a fresh default board. Request 256 is the 256th value of 1..256, so it
  // is stored as 255 and still fits one byte; the largest sector, 66046, is step 32767 from 512 in
  // steps of 2.
  const std::vector<std::pair<const char *, Change>> cases = {
      {"first year", [](BoardConfig &b) { b.clock.time.year = 1900; }},
      {"last year", [](BoardConfig &b) { b.clock.time.year = 9999; }},
      {"last day", [](BoardConfig &b) { b.clock.time.day = 28; }},
      {"last nanosecond", [](BoardConfig &b) { b.clock.time.nanosecond = 999999999; }},
      {"largest sector", [](BoardConfig &b) { b.disks.emplace_back().logical_sector_bytes = 512 + 2 * 32767; }},
      {"longest model", [](BoardConfig &b) { b.disks.emplace_back().model = std::string(40, '~'); }},
      {"most failed call", [](BoardConfig &b) { b.fail["AllocatePool"] = {1, 512}; }},
      {"last request", [](BoardConfig &b) { b.bmc.answers.emplace_back().request = 256; }},
      {"most setup entries", [](BoardConfig &b) { b.setup.enter = 3; }},
  };
  for (const auto &[what, change] : cases) {
    BoardConfig board;
    change(board);
    EXPECT_EQ(TextAfterBytes(board), BoardText(board)) << what;
  }
  // Tries all 2881 offsets, because the encoder needs a number that has its top bit set and also
  // leaves the right remainder. For -1440 that cannot be 0x8000, which reads as -363; 34572 works,
  // being 12 times 2881.
  for (int offset = -1440; offset <= 1440; offset++) {
    BoardConfig board;
    board.clock.time.utc_offset_minutes = int16_t(offset);
    ASSERT_EQ(TextAfterBytes(board), BoardText(board)) << "UTC offset " << offset;
  }
}

TEST(WholeBootInput, DocumentedTableIsTheFormat) {
  std::string documented = ReadText(kSource / "docs/fuzzing.md");
  // The generated table must appear in the document unbroken and character for character; the text
  // around it is free.
  EXPECT_NE(documented.find(FormatTable()), std::string::npos)
      << "docs/fuzzing.md lacks the format's table as `board_bytes table` prints it:\n"
      << FormatTable();
}

// An input built field by field.
struct Input {
  std::vector<uint8_t> bytes;
  // Appends the low `count` bytes of `value`, lowest first as Reader::Number expects, and returns
  // the input itself so that calls can be chained.
  Input &Put(uint64_t value, size_t count = 1) {
    for (size_t i = 0; i < count; i++) bytes.push_back(uint8_t(value >> (8 * i)));
    return *this;
  }
};
uint64_t ServiceNumber(std::string_view name) {
  auto names = KnownServiceNames();
  // A name not in the list gives the list's size, which Choice would wrap round to the first
  // service.
  return uint64_t(std::find(names.begin(), names.end(), name) - names.begin());
}
// A clock record: unreadable, year, month, day, hour, minute, second (one byte each but the year),
// nanosecond, then the UTC offset's two bytes.
Input Clock(uint16_t offset) { return Input().Put(3).Put(0).Put(0, 2).Put(0, 5).Put(0, 4).Put(offset, 2); }

TEST(WholeBootInput, FieldsReadWhatABoardFileMaySay) {
  // `there` set to false turns the check round: the line must then be missing from the text.
  struct Case {
    const char *what;
    Input input;
    const char *line;  // a line of the board's text
    bool there = true;
  };
  // The first address of a real device window, so that MemoryWordRecord::Apply has to drop the
  // word.
  const uint64_t windowed = kDeviceWindows[0].begin;
  // Inputs stop as soon as the field of interest is set, and the rest reads as zeros. In the
  // unload case the bytes after tag 13 are two images, places 0 and 7, no shell, one
  // ready-to-boot, both unload bits and no resets. In the last case 4 means request 5, and mask
  // 0b10 gives only the length.
  const Case cases[] = {
      {"a record cut short reads zeros", Input().Put(3), "  month = 1\n"},
      {"the tag is taken modulo the kinds", Input().Put(18 + 3), "  year = 1900\n"},
      {"a year wraps into 1900..9999", Input().Put(3).Put(0).Put(0xFFFF, 2), "  year = 2635\n"},
      {"no UTC offset without bit 15", Clock(0x7FFF), "  utc_offset_minutes = none\n"},
      {"a UTC offset with it", Clock(0x8000), "  utc_offset_minutes = -363\n"},
      {"stop bits 2 read as 1", Input().Put(1).Put(0).Put(8).Put(0).Put(2), "  stop_bits = 0x1\n"},
      {"a word's address is aligned down", Input().Put(2).Put(0xFF).Put(0x1003, 8).Put(7, 4), "  address = 0x1000\n"},
      {"a word in a device's window is dropped", Input().Put(2).Put(0xFF).Put(windowed, 8).Put(7, 4), "memory_word\n",
       false},
      {"a failure is planned", Input().Put(15).Put(ServiceNumber("AllocatePool"), 2).Put(0, 2),
       "  service = AllocatePool\n"},
      // order: BootRecordSeedDxe, SataPortPageDxe, both asked to unload; only the second can
      {"only SataPortPageDxe unloads", Input().Put(13).Put(2).Put(0).Put(7).Put(0).Put(1).Put(0b11).Put(0),
       "  unload, by place in the order = 1\n"},
      {"an image listed twice is kept once", Input().Put(13).Put(2).Put(3).Put(3), "  order = 1 items\n"},
      {"a variable's own name", Input().Put(7).Put(0xFF).Put(0).Put(0), "  name = \"!\"\n"},
      {"a variable is never empty", Input().Put(7).Put(0), "  data = 1 bytes: 00\n"},
      {"an answer's length 0 reads as 1", Input().Put(17).Put(4).Put(0b10).Put(0).Put(0),
       "  completion, length = none, 0x1\n"},
  };
  for (const Case &c : cases) {
    std::string text = TextOfBytes(c.input.bytes);
    EXPECT_EQ(text.find(c.line) != std::string::npos, c.there) << c.what << ":\n" << text;
  }
  // A planned failure for these must leave no fail record at all; the call number 0 would
  // otherwise read as call 1.
  for (std::string_view service : kServicesThatCannotFail) {
    std::string text = TextOfBytes(Input().Put(15).Put(ServiceNumber(service), 2).Put(0, 2).bytes);
    EXPECT_EQ(text.find("fail\n"), std::string::npos) << service << " cannot fail, yet:\n" << text;
  }
  EXPECT_EQ(TextOfBytes({}), BoardText(BoardConfig{})) << "no records: the defaults of an empty board file";
}

}  // namespace
