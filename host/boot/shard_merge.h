// Joins the parts of a run split over machines (see shard.h) into the run one machine would have
// made: every part of the same run, each part once, none missing.
#pragma once

#include <string>
#include <vector>

#include "board_matrix.h"
#include "fault_sweep.h"

namespace boardsim {

// A part as read from its report, with the file it came from for messages.
template <typename Run> struct ShardFile {
  std::string file;
  Run run;
};

// False, with `error` naming the file, when the parts are not all of one run (another board,
// images, board types or number of parts), a part is given twice, or one is missing.
bool MergeSweepShards(const std::vector<ShardFile<SweepRun>> &parts, SweepRun &whole, std::string &error);
bool MergeMatrixShards(const std::vector<ShardFile<MatrixRun>> &parts, MatrixRun &whole, std::string &error);

}  // namespace boardsim
