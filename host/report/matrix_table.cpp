/*
 * Formats matrix rows as a fixed-width text table and puts a title over it for a whole run.
 */
#include "matrix_table.h"

#include <cstdio>

namespace boardsim {

std::string MatrixTable(const std::vector<MatrixRow> &rows) {
  std::string out = "type  console  SATA page  modem probe  GPIO set-up  channels  sockets  faults\n";
  out += "----  -------  ---------  -----------  -----------  --------  -------  ------\n";
  char line[160];
  for (const auto &row : rows) {
    // The widths repeat those of the two header lines, so a column must change in all three. A
    // count of zero prints as "-". The to_string temporaries live until the call ends, which keeps
    // their c_str() pointers valid.
    std::snprintf(line, sizeof(line), "0x%02X  %-7s  %-9s  %-11s  %-11s  %8s  %7s  %6zu\n", row.boardType,
                  row.consoleUart.c_str(), row.sataPage.c_str(), row.modemProbe.c_str(), row.pinDirection.c_str(),
                  row.channelsPerSocket ? std::to_string(row.channelsPerSocket).c_str() : "-",
                  row.sockets ? std::to_string(row.sockets).c_str() : "-", row.faults);
    out += line;
  }
  return out;
}

std::string MatrixRunText(const MatrixRun &run) {
  std::string part = run.shard.whole() ? "" : ", part " + run.shard.text() + " of the work";
  return "Board matrix of \"" + run.board + "\"" + part + " (socket count left to the board type)\n\n" +
         MatrixTable(run.rows);
}

}  // namespace boardsim
