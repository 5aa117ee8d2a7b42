// The board matrix as a table, one row per board type.
#pragma once

#include <string>
#include <vector>

#include "../boot/board_matrix.h"

namespace boardsim {

std::string MatrixTable(const std::vector<MatrixRow> &rows);

// The whole report of a matrix run: its title (and which part of the work it is), then the table.
std::string MatrixRunText(const MatrixRun &run);

}  // namespace boardsim
