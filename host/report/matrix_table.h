// The board matrix as a table, one row per board type.
#pragma once

#include <string>
#include <vector>

#include "../boot/board_matrix.h"

namespace boardsim {

std::string MatrixTable(const std::vector<MatrixRow> &rows);

}  // namespace boardsim
