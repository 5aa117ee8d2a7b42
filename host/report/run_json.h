// The JSON reports of the sweep and the matrix, and reading them back: what `sweep --report` and
// `matrix --report` write, and what `merge` joins. See docs/report.md for every field.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "../boot/board_matrix.h"
#include "../boot/fault_sweep.h"

namespace boardsim {

nlohmann::ordered_json SweepJson(const SweepRun &run);
nlohmann::ordered_json MatrixJson(const MatrixRun &run);

// The command a report is of: "sweep", "matrix", or "" when it names none.
std::string ReportCommand(const nlohmann::ordered_json &report);

// False, with `error` saying which field is wrong, for a report that is not one these write.
bool ReadSweepJson(const nlohmann::ordered_json &report, SweepRun &run, std::string &error);
bool ReadMatrixJson(const nlohmann::ordered_json &report, MatrixRun &run, std::string &error);

}  // namespace boardsim
