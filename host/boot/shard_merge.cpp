/*
 * Checks that the parts form one complete run, then pools their results and sorts them into the
 * order a single machine would give. A sweep without board types is rebuilt as one sweep from
 * calls dealt out over the parts; a sweep by board type and a matrix are joined from whole
 * entries. The order in which the files are given decides only which one the others are compared
 * with.
 */
#include "shard_merge.h"

#include <algorithm>
#include <map>

namespace boardsim {
namespace {

// Every part of one run, each once: what both kinds of run need before they are joined.
template <typename Run>
bool CheckParts(const std::vector<ShardFile<Run>> &parts, std::string &error, auto sameRun) {
  if (parts.empty()) {
    error = "no report to merge";
    return false;
  }
  const ShardFile<Run> &first = parts.front();
  // One slot per part, pointing at the file name inside `parts`. An index must lie between 1 and
  // the common N to have a slot, which is why N is compared before a slot is used.
  std::vector<const std::string *> seen(first.run.shard.count, nullptr);
  for (const ShardFile<Run> &part : parts) {
    const Shard &shard = part.run.shard;
    if (shard.count != first.run.shard.count) {
      error = part.file + ": is part " + shard.text() + ", " + first.file + " part " + first.run.shard.text() +
              ": the parts of one run all have the same N";
      return false;
    }
    // An empty string means the same run; otherwise the text says what differs.
    std::string other = sameRun(first.run, part.run);
    if (!other.empty()) {
      error = part.file + ": is of another run than " + first.file + ": " + other;
      return false;
    }
    // A reference to the slot itself, so that setting `holder` below marks the part as seen.
    const std::string *&holder = seen[shard.index - 1];
    if (holder != nullptr) {
      error = part.file + ": part " + shard.text() + " is also " + *holder;
      return false;
    }
    holder = &part.file;
  }
  std::string missing;
  size_t count = 0;
  for (size_t i = 0; i < seen.size(); i++) {
    if (seen[i] != nullptr) continue;
    // With N = 4 and parts 1 and 3 given, this builds "2/4, 4/4".
    missing += (missing.empty() ? "" : ", ") + Shard{unsigned(i + 1), first.run.shard.count}.text();
    count++;
  }
  if (count > 0) {
    error = (count == 1 ? "the report of part " + missing + " is missing"
                        : "the reports of parts " + missing + " are missing") +
            ": a merge takes every part of the run";
    return false;
  }
  return true;
}

template <typename Run> std::string SameBoard(const Run &a, const Run &b) {
  if (a.board != b.board) return "board \"" + b.board + "\", not \"" + a.board + "\"";
  if (a.images != b.images) return b.images + " images, not " + a.images;
  if (!(a.boardTypes == b.boardTypes)) return "another range of board types";
  return "";
}

}  // namespace

bool MergeSweepShards(const std::vector<ShardFile<SweepRun>> &parts, SweepRun &whole, std::string &error) {
  if (!CheckParts(parts, error, SameBoard<SweepRun>)) return false;
  whole = parts.front().run;
  whole.shard = {};
  // The copy of the first part supplies the board, images and range. Its sweeps must go, because
  // the loops below add those of every part, the first included.
  whole.sweeps.clear();
  if (!whole.boardTypes) {
    // One sweep whose calls were dealt out: the clean boot's findings come with the first part,
    // the calls and their findings go back into the clean boot's order.
    BoardSweep joined;
    for (const auto &part : parts) {
      for (const BoardSweep &sweep : part.run.sweeps) {
        const SweepResult &result = sweep.result;
        joined.result.calls.insert(joined.result.calls.end(), result.calls.begin(), result.calls.end());
        joined.result.findings.insert(joined.result.findings.end(), result.findings.begin(), result.findings.end());
      }
    }
    SweepResult &result = joined.result;
    std::sort(result.calls.begin(), result.calls.end(),
              [](const SweptCall &a, const SweptCall &b) { return a.index < b.index; });
    // Clean boot findings have number 0 and go to place 0; the call with index 0 goes to place 1,
    // so the two never tie.
    auto place = [](const SweepFinding &f) { return f.call.number == 0 ? 0 : f.call.index + 1; };
    // One call can have several findings, and the stable sort keeps them in the order the sweep
    // made them.
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [&](const SweepFinding &a, const SweepFinding &b) { return place(a) < place(b); });
    whole.sweeps.push_back(std::move(joined));
    return true;
  }
  // One sweep per board type, each made whole by one part.
  for (const auto &part : parts) whole.sweeps.insert(whole.sweeps.end(), part.run.sweeps.begin(), part.run.sweeps.end());
  // Types are dealt out in turn, so two parts may hold 0, 2 and 1, 3; appended they read 0, 2, 1,
  // 3 until sorted.
  std::sort(whole.sweeps.begin(), whole.sweeps.end(),
            [](const BoardSweep &a, const BoardSweep &b) { return a.boardType < b.boardType; });
  return true;
}

bool MergeMatrixShards(const std::vector<ShardFile<MatrixRun>> &parts, MatrixRun &whole, std::string &error) {
  if (!CheckParts(parts, error, SameBoard<MatrixRun>)) return false;
  whole = parts.front().run;
  whole.shard = {};
  whole.rows.clear();
  for (const auto &part : parts) whole.rows.insert(whole.rows.end(), part.run.rows.begin(), part.run.rows.end());
  // Appending leaves the rows grouped by part, so they need the same sort by board type.
  std::sort(whole.rows.begin(), whole.rows.end(),
            [](const MatrixRow &a, const MatrixRow &b) { return a.boardType < b.boardType; });
  return true;
}

}  // namespace boardsim
