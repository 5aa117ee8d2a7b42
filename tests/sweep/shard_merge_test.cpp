// A board fleet: a sweep or a matrix split into parts (--shard), each part's JSON report read back
// and the parts joined (boardsim merge), is the run one machine makes, to the byte of its report.
#include <gtest/gtest.h>

#include <functional>

#include "boot/shard_merge.h"
#include "leaky_board.h"
#include "misbehave.h"
#include "report/json_report.h"
#include "report/run_json.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

// Faults in every boot, the clean one too: the clean boot's findings must come once.
BoardConfig RefusedUnloadBoard() {
  return Board("[boot]\nunload = [\"BootRecordSeedDxe\", \"NetBootTuningDxe\"]\n");
}

// Makes one part of a sweep, or the whole when given a default Shard. With a range the run holds
// the sweeps by board type; without one it holds a single sweep that carries no type. The board
// name, range and shard go into the run because merging has to tell from them which parts belong
// together.
SweepRun Sweep(const BoardConfig &board, std::optional<BoardTypeRange> types, Shard shard) {
  SweepRun run{board.name, "host", types, shard, {}};
  if (types) {
    run.sweeps = RunSweepByBoardType(board, TestImageCache(), *types, shard);
  } else {
    // The empty braces are the progress listener, which no test here needs.
    run.sweeps.push_back({std::nullopt, RunFaultSweep(board, TestImageCache(), DriverFaultExpectations(), {}, shard)});
  }
  return run;
}

MatrixRun Matrix(const BoardConfig &board, BoardTypeRange types, Shard shard) {
  return {board.name, "host", types, shard, RunBoardMatrix(board, TestImageCache(), types, shard)};
}

// Each part as merge meets it: written as JSON, read back.
template <typename Run, typename Write, typename Read>
std::vector<ShardFile<Run>> Parts(unsigned count, const std::function<Run(Shard)> &run, Write write, Read read) {
  std::vector<ShardFile<Run>> parts;
  // Counting down hands the merge part4.json first and part1.json last, so it cannot rely on the
  // order of the files. The unsigned index ends the loop at 0 and never wraps.
  for (unsigned index = count; index >= 1; index--) {  // in no particular order
    ShardFile<Run> part{"part" + std::to_string(index) + ".json", {}};
    std::string error;
    // Going through text and a fresh parse means a field that the writer or reader drops is
    // missing from the joined run too, and shows up when the reports are compared.
    EXPECT_TRUE(read(nlohmann::ordered_json::parse(JsonText(write(run({index, count})))), part.run, error)) << error;
    parts.push_back(std::move(part));
  }
  return parts;
}

TEST(Shards, FourSweepPartsJoinedAreTheWholeSweep) {
  const struct {
    const char *why;
    BoardConfig board;
    std::optional<BoardTypeRange> types;
  } cases[] = {
      {"the default board", Board(DefaultBoardText()), std::nullopt},
      {"a finding on one call", LeakyBoard(), std::nullopt},
      {"findings in the clean boot", RefusedUnloadBoard(), std::nullopt},
      {"by board type, a type per part and one more", RefusedUnloadBoard(), BoardTypeRange{0x10, 0x14}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    SweepRun whole = Sweep(c.board, c.types, {});
    // The run type is spelled out because a lambda does not let the compiler deduce it through
    // std::function. The range 0x10 to 0x14 holds five types, so with four parts one part has to
    // take more than one.
    auto parts = Parts<SweepRun>(4, [&](Shard shard) { return Sweep(c.board, c.types, shard); }, SweepJson,
                                 ReadSweepJson);
    // A call swept by two parts raises this sum and a call left out lowers it, which is told here
    // before the merge is tried.
    size_t calls = 0;
    for (const auto &part : parts) calls += part.run.Calls();
    EXPECT_EQ(calls, whole.Calls()) << "the parts share calls, or leave some out";
    SweepRun joined;
    std::string error;
    ASSERT_TRUE(MergeSweepShards(parts, joined, error)) << error;
    EXPECT_EQ(JsonText(SweepJson(joined)), JsonText(SweepJson(whole)));
  }
  // Without a finding in this board's sweep, the equal reports above would say nothing about how
  // findings are joined.
  EXPECT_GT(Sweep(LeakyBoard(), std::nullopt, {}).Findings(), 0u);
}

TEST(Shards, FourMatrixPartsJoinedAreTheWholeMatrix) {
  // The first range has 32 types; the second has three, fewer than the four parts, so a part
  // without rows must merge as well.
  for (BoardTypeRange types : {BoardTypeRange{0x00, 0x1F}, BoardTypeRange{0x11, 0x13}}) {
    SCOPED_TRACE(std::to_string(types.size()) + " board types");
    BoardConfig board = RefusedUnloadBoard();
    MatrixRun whole = Matrix(board, types, {});
    ASSERT_EQ(whole.rows.size(), types.size());
    auto parts =
        Parts<MatrixRun>(4, [&](Shard shard) { return Matrix(board, types, shard); }, MatrixJson, ReadMatrixJson);
    MatrixRun joined;
    std::string error;
    ASSERT_TRUE(MergeMatrixShards(parts, joined, error)) << error;
    EXPECT_EQ(JsonText(MatrixJson(joined)), JsonText(MatrixJson(whole)));
  }
}

// Parts that are not every part of one run are refused, naming the file.
TEST(Shards, MergeTakesEveryPartOfOneRunOnce) {
  // These parts have no rows: the merge must accept or refuse them by board, range and shard
  // alone.
  auto part = [](const char *file, const char *board, Shard shard, BoardTypeRange types = {0, 3}) {
    return ShardFile<MatrixRun>{file, {board, "host", types, shard, {}}};
  };
  // An empty error marks parts that must merge. One file is enough to name the absent ones: 1/4
  // alone gives 2/4, 3/4 and 4/4.
  const struct {
    std::vector<ShardFile<MatrixRun>> parts;
    std::string error;
  } cases[] = {
      {{part("a", "B", {1, 2}), part("b", "B", {2, 2})}, ""},
      {{part("a", "B", {1, 2}), part("b", "B", {1, 2})}, "b: part 1/2 is also a"},
      {{part("a", "B", {1, 3}), part("b", "B", {3, 3})}, "the report of part 2/3 is missing"},
      {{part("a", "B", {1, 4})}, "the reports of parts 2/4, 3/4, 4/4 are missing"},
      {{part("a", "B", {1, 2}), part("b", "B", {2, 3})}, "b: is part 2/3, a part 1/2"},
      {{part("a", "B", {1, 2}), part("b", "C", {2, 2})}, "b: is of another run than a: board \"C\", not \"B\""},
      {{part("a", "B", {1, 2}), part("b", "B", {2, 2}, {0, 4})}, "b: is of another run than a: another range"},
      {{}, "no report to merge"},
  };
  for (const auto &c : cases) {
    MatrixRun joined;
    std::string error;
    EXPECT_EQ(MergeMatrixShards(c.parts, joined, error), c.error.empty()) << error;
    // Only the start of the message is compared, so it may go on after the expected words; for a
    // case that merges this compares nothing.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}

// The part counts from 1 up to the number of parts, and the whole text must be used up: 4/4 is
// read, while 0/4, 5/4 and 1/4x are refused.
TEST(Shards, PartIOfNIsRead) {
  const struct {
    const char *text;
    bool ok;
    Shard shard;
  } cases[] = {
      {"1/4", true, {1, 4}}, {"4/4", true, {4, 4}}, {"1/1", true, {1, 1}},  {"0/4", false, {}},
      {"5/4", false, {}},    {"1/0", false, {}},    {"4", false, {}},       {"a/4", false, {}},
      {"1/4x", false, {}},   {"-1/4", false, {}},   {"1/4097", false, {}},  {"", false, {}},
  };
  for (const auto &c : cases) {
    Shard shard;
    std::string error;
    EXPECT_EQ(ParseShard(c.text, shard, error), c.ok) << c.text;
    // What a refused text leaves in the shard is not checked.
    if (c.ok) EXPECT_EQ(shard.text(), Shard(c.shard).text()) << c.text;
  }
}

}  // namespace
}  // namespace boardsim::testing
