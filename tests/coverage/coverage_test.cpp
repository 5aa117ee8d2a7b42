// The pieces of --coverage: the merge of executed ranges, the blocks of a run as offsets of the
// images they lie in, the line tables as llvm-dwarfdump prints them, the lcov text, and the
// child process that runs llvm-dwarfdump.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "coverage/executed_code.h"
#include "coverage/lcov_text.h"
#include "coverage/line_table.h"
#include "coverage/program_output.h"
#include "coverage/range_set.h"
#include "coverage/source_lines.h"

namespace boardsim::coverage {
namespace {

using Ranges = std::map<uint64_t, uint64_t>;

// Each row feeds a new set in the order listed and compares the whole map, so a stale fragment
// left inside a merged range fails the row just as a missing range does.
TEST(RangeSet, AddsMergeWhatOverlapsOrTouches) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint64_t, uint64_t>> added;
    // Keyed by each range's begin, with its exclusive end as the value.
    Ranges expected;
  };
  // Ends are exclusive, so 10-20 and 20-30 touch and become 10-30. In "bridging several", 11-19
  // begins inside 10-12, swallows 14-16 and ends inside 18-20, which leaves 10-20 with 30-31 still
  // apart. A range whose end is not above its begin adds nothing. The last row ends at the largest
  // 64-bit value, where adding one to an end would wrap to 0.
  const Case cases[] = {
      {"apart", {{10, 20}, {30, 40}}, {{10, 20}, {30, 40}}},
      {"added in reverse", {{30, 40}, {10, 20}}, {{10, 20}, {30, 40}}},
      {"touching after", {{10, 20}, {20, 30}}, {{10, 30}}},
      {"touching before", {{20, 30}, {10, 20}}, {{10, 30}}},
      {"inside", {{10, 40}, {20, 30}}, {{10, 40}}},
      {"covering several", {{10, 12}, {14, 16}, {18, 20}, {30, 31}}, {{10, 12}, {14, 16}, {18, 20}, {30, 31}}},
      {"bridging several", {{10, 12}, {14, 16}, {18, 20}, {30, 31}, {11, 19}}, {{10, 20}, {30, 31}}},
      {"same begin, longer", {{10, 12}, {10, 20}}, {{10, 20}}},
      {"same begin, shorter", {{10, 20}, {10, 12}}, {{10, 20}}},
      {"empty", {{10, 10}, {20, 10}}, {}},
      {"at the top", {{~0ull - 4, ~0ull}, {~0ull - 8, ~0ull - 4}}, {{~0ull - 8, ~0ull}}},
  };
  for (const Case &c : cases) {
    RangeSet set;
    for (auto [begin, end] : c.added) set.Add(begin, end);
    EXPECT_EQ(set.ranges(), c.expected) << c.what;
  }
}

// The set holds 10-20 and 30-40 with a gap between them, so a query can miss both, hit one or span
// the two.
TEST(RangeSet, OverlapsOnlyWhatShares) {
  RangeSet set;
  set.Add(10, 20);
  set.Add(30, 40);
  struct Case {
    uint64_t begin, end;
    bool overlaps;
  };
  // Sharing takes at least one common address: 0-10 stops just before 10, while 0-11 includes it.
  // 20-30 fills the gap exactly and still shares nothing. 15-15 and 15-14 hold no address, so they
  // overlap nothing even though 15 lies inside 10-20.
  const Case cases[] = {{0, 10, false}, {0, 11, true},  {19, 20, true},  {20, 30, false}, {25, 26, false},
                        {39, 50, true}, {40, 50, false}, {5, 45, true},  {15, 15, false}, {15, 14, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(set.Overlaps(c.begin, c.end), c.overlaps) << c.begin << "-" << c.end;
  }
}

TEST(ExecutedCode, BlocksBecomeOffsetsOfTheirImage) {
  ExecutedCode code;
  // The last two arguments are the image's begin and exclusive end in memory. The path, not the
  // name, is the key under which Images() lists it.
  code.Placed("A", "/x/A.efi", 0x10000, 0x12000);
  code.Placed("B", "/x/B.efi", 0x20000, 0x21000);
  code.Ran(0x10100, 0x10);
  code.Ran(0x20000, 0x8);
  code.Ran(0x30000, 0x8);   // in no image
  code.Ran(0x11FF8, 0x10);  // runs past A's end: cut at it
  code.Ran(0x10100, 0x10);  // again
  const auto &images = code.Images();
  // The block at 0x30000 must not create a third entry. The check is an ASSERT because at() below
  // throws for a path that is not listed.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images.at("/x/A.efi").name, "A");
  // Offsets are addresses less the image's begin. The block at 0x11FF8 would run to 0x12008, but A
  // ends at 0x12000, so 0x1FF8-0x2000 is what counts. The repeated block at 0x10100 adds nothing
  // new.
  EXPECT_EQ(images.at("/x/A.efi").offsets.ranges(), (Ranges{{0x100, 0x110}, {0x1FF8, 0x2000}}));
  EXPECT_EQ(images.at("/x/B.efi").offsets.ranges(), (Ranges{{0, 8}}));
}

// A block belongs to the image that lay at its address when it ran. Address 0x10100 runs once for
// A and once for B, so blocks have to be credited to the old image before another takes over its
// memory.
TEST(ExecutedCode, ReloadsElsewhereAddUpAndAnotherImageInTheSameMemoryKeepsItsOwn) {
  ExecutedCode code;
  code.Placed("A", "/x/A.efi", 0x10000, 0x11000);
  code.Ran(0x10100, 0x10);
  code.Placed("A", "/x/A.efi", 0x10000, 0x11000);  // the same placement again: nothing settles
  code.Ran(0x10200, 0x10);
  code.Placed("B", "/x/B.efi", 0x10000, 0x10800);  // B now lies where A lay
  code.Ran(0x10100, 0x4);
  // A's offsets are counted from its new begin, 0x40300 - 0x40000 = 0x300, and join those from its
  // first placement because the path is the same.
  code.Placed("A", "/x/A.efi", 0x40000, 0x41000);  // A again, elsewhere
  code.Ran(0x40300, 0x10);
  const auto &images = code.Images();
  EXPECT_EQ(images.at("/x/A.efi").offsets.ranges(), (Ranges{{0x100, 0x110}, {0x200, 0x210}, {0x300, 0x310}}));
  EXPECT_EQ(images.at("/x/B.efi").offsets.ranges(), (Ranges{{0x100, 0x104}}));
}

// A block is reported with its full length when it starts, so a stop inside it has to take back
// the part that was not reached.
TEST(ExecutedCode, ARunThatStopsInsideABlockRanOnlyUpToWhereItStopped) {
  struct Case {
    const char *what;
    // An address in memory, not an offset in the image.
    uint64_t stop;
    Ranges expected;
  };
  // The byte at the stop address still counts: a stop at 0x10108 leaves 0x100-0x109. That one byte
  // is enough to mark the stopping instruction's line, since lines are matched by overlap. The
  // block covers 0x10100-0x10110, so 0x10110 is already outside it and cuts nothing.
  const Case cases[] = {
      {"at its third instruction", 0x10108, {{0x100, 0x109}}},
      {"at its first", 0x10100, {{0x100, 0x101}}},
      {"outside it (a service's page)", 0x90000, {{0x100, 0x110}}},
      {"just past its end", 0x10110, {{0x100, 0x110}}},
  };
  for (const Case &c : cases) {
    ExecutedCode code;
    code.Placed("A", "/x/A.efi", 0x10000, 0x11000);
    code.Ran(0x10100, 0x10);
    code.StoppedAt(c.stop);
    EXPECT_EQ(code.Images().at("/x/A.efi").offsets.ranges(), c.expected) << c.what;
  }
  // A block that also ran whole, before or after, counts whole.
  ExecutedCode code;
  code.Placed("A", "/x/A.efi", 0x10000, 0x11000);
  code.Ran(0x10100, 0x10);
  code.Ran(0x10100, 0x10);
  // Alone, this stop would cut the block to 0x100-0x105. It shortens just one of the two runs, and
  // the other still covers the whole block.
  code.StoppedAt(0x10104);
  EXPECT_EQ(code.Images().at("/x/A.efi").offsets.ranges(), (Ranges{{0x100, 0x110}}));
}

// An image can be listed before it is placed, or without ever being placed. Its empty set overlaps
// no line, which is how lines come out as not run instead of being left out.
TEST(ExecutedCode, AnExpectedImageThatNeverRanIsListedEmpty) {
  ExecutedCode code;
  code.Expect("A", "/x/A.efi");
  ASSERT_EQ(code.Images().count("/x/A.efi"), 1u);
  EXPECT_TRUE(code.Images().at("/x/A.efi").offsets.ranges().empty());
}

// Two units as llvm-dwarfdump 14 prints them (trimmed): directories joined and made normal, a
// file that two units number differently, rows of line 0, rows with no code and sequence ends.
constexpr char kTables[] = R"(
x.debug:	file format COFF-x86-64

.debug_line contents:
debug_line[0x00000000]
Line table prologue:
    total_length: 0x0000020d
include_directories[  1] = "drivers/widget"
include_directories[  2] = "include/uefi/protocols/.."
file_names[  1]:
           name: "widget.cpp"
      dir_index: 1
       mod_time: 0x00000000
         length: 0x00000000
file_names[  2]:
           name: "base.h"
      dir_index: 2
       mod_time: 0x00000000
         length: 0x00000000
file_names[  3]:
           name: "/usr/include/stdint.h"
      dir_index: 1
file_names[  4]:
           name: "top.cpp"
      dir_index: 0

Address            Line   Column File   ISA Discriminator Flags
------------------ ------ ------ ------ --- ------------- -------------
0x0000000000001000     22      0      1   0             0  is_stmt
0x0000000000001010     23     42      1   0             0  is_stmt prologue_end
0x0000000000001015      0      0      1   0             0
0x0000000000001018     24      7      2   0             0
0x0000000000001018     25      7      2   0             0
0x0000000000001020     26      7      3   0             0
0x0000000000001024     27      7      4   0             0
0x0000000000001028     27      7      4   0             0  end_sequence
0x0000000000002000     30      0      1   0             0  is_stmt
0x0000000000002004     31      0      1   0             0  is_stmt end_sequence
debug_line[0x000001ef]
include_directories[  1] = "include/uefi"
file_names[  1]:
           name: "base.h"
      dir_index: 1
file_names[  2]:
           name: "other.cpp"
      dir_index: 9

Address            Line   Column File   ISA Discriminator Flags
------------------ ------ ------ ------ --- ------------- -------------
0x0000000000003000     40      0      1   0             0  is_stmt
0x0000000000003008     41      0      2   0             0  is_stmt
0x000000000000300c     42      0      7   0             0  is_stmt
0x0000000000003010     42      0      7   0             0  is_stmt end_sequence
0xnot a row
)";

// A row's code ends where the next row begins, and the row itself is kept only if it has a length,
// a nonzero line and a known file. An end_sequence row closes the one before it and opens none, so
// nothing covers 0x1028-0x2000.
TEST(LineTable, RowsAsLlvmDwarfdumpPrintsThem) {
  LineTable table = ParseLineTables(kTables);
  // File numbers hold within one unit: 1 is widget.cpp in the first and base.h in the second. Both
  // spellings of base.h reduce to include/uefi/base.h and share one entry. An absolute name
  // ignores its directory, and a directory index of 0 or one not listed, such as 9, leaves the
  // name bare.
  std::vector<std::string> files = {"drivers/widget/widget.cpp", "include/uefi/base.h", "/usr/include/stdint.h",
                                    "top.cpp", "other.cpp"};
  EXPECT_EQ(table.files, files);
  // Names the file instead of giving its index in table.files, so a mismatch shows which source
  // was meant.
  struct Row {
    uint64_t begin, end;
    std::string file;
    uint32_t line;
    bool operator==(const Row &) const = default;
  };
  std::vector<Row> rows;
  for (const LineRow &row : table.rows) rows.push_back({row.begin, row.end, table.files[row.file], row.line});
  std::vector<Row> expected = {
      {0x1000, 0x1010, "drivers/widget/widget.cpp", 22}, {0x1010, 0x1015, "drivers/widget/widget.cpp", 23},
      {0x1018, 0x1020, "include/uefi/base.h", 25},       {0x1020, 0x1024, "/usr/include/stdint.h", 26},
      {0x1024, 0x1028, "top.cpp", 27},                   {0x2000, 0x2004, "drivers/widget/widget.cpp", 30},
      {0x3000, 0x3008, "include/uefi/base.h", 40},       {0x3008, 0x300c, "other.cpp", 41},
  };
  EXPECT_EQ(rows, expected);
}

// The third text has rows that look right, but no file table names their file 1 and no
// end_sequence closes them, so they yield nothing.
TEST(LineTable, TextThatIsNoTableGivesNoRows) {
  for (const char *text : {"", "garbage\n0x\n", "0x0000000000001000 22 0 1 0 0\n0x0000000000001010 23 0 1 0 0\n",
                           "error: x.debug: not a recognized file format\n"}) {
    LineTable table = ParseLineTables(text);
    EXPECT_TRUE(table.rows.empty()) << text;
  }
}

TEST(LcovText, LinesRunAndNotRunPerFile) {
  LineTable table = ParseLineTables(kTables);
  RangeSet ran;
  ran.Add(0x1012, 0x1013);  // inside line 23's code
  ran.Add(0x1024, 0x1025);  // line 27
  SourceLines lines;
  // The directory is put before relative names; the absolute /usr/include/stdint.h keeps its own
  // path.
  AddRunLines(table, ran, "/src", lines);
  // A second image with the same header: a line runs if it ran in either.
  RangeSet other;
  other.Add(0x3000, 0x3001);
  AddRunLines(table, other, "/src", lines);
  EXPECT_EQ(LcovText(lines, "t"),
            "TN:t\nSF:/src/drivers/widget/widget.cpp\nDA:22,0\nDA:23,1\nDA:30,0\nLF:3\nLH:1\nend_of_record\n"
            "TN:t\nSF:/src/include/uefi/base.h\nDA:25,0\nDA:40,1\nLF:2\nLH:1\nend_of_record\n"
            "TN:t\nSF:/src/other.cpp\nDA:41,0\nLF:1\nLH:0\nend_of_record\n"
            "TN:t\nSF:/src/top.cpp\nDA:27,1\nLF:1\nLH:1\nend_of_record\n"
            "TN:t\nSF:/usr/include/stdint.h\nDA:26,0\nLF:1\nLH:0\nend_of_record\n");
}

TEST(ProgramOutput, RunsWithoutAShellAndSaysWhyItFailed) {
  std::string error;
  // printf repeats its format for each argument. "a b" arriving as one argument and $HOME
  // unexpanded show that no shell split or replaced them.
  EXPECT_EQ(ProgramOutput({"printf", "%s|", "a b", "$HOME"}, error), "a b|$HOME|");
  struct Case {
    std::vector<std::string> argv;
    const char *error;
  };
  // A program that cannot start, one that exits with a nonzero status and one killed by a signal
  // each get their own message. In the third row the shell sends SIGTERM, number 15, to itself. An
  // empty list is refused because there is no name to run.
  const Case cases[] = {
      {{"boardsim-no-such-program"}, "cannot run boardsim-no-such-program: No such file or directory"},
      {{"false"}, "false exited with status 1"},
      {{"sh", "-c", "kill -TERM $$"}, "sh ended by signal 15"},
      {{}, "no program to run"},
  };
  for (const Case &c : cases) {
    // Cleared so that a message left by the previous row cannot pass for this one's.
    error.clear();
    EXPECT_EQ(ProgramOutput(c.argv, error), std::nullopt);
    EXPECT_EQ(error, c.error);
  }
  error.clear();
  // The last argument limits the output. Five bytes against a limit of 4 give no result at all,
  // not the first four.
  EXPECT_EQ(ProgramOutput({"printf", "12345"}, error, 4), std::nullopt);
  EXPECT_EQ(error, "printf printed more than 4 bytes");
}

}  // namespace
}  // namespace boardsim::coverage
