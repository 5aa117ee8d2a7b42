// The DWARF line tables of a debug companion, read from what `llvm-dwarfdump --debug-line`
// prints (its rows: Address Line Column File ISA Discriminator Flags): which code each source
// line became.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim::coverage {

struct LineRow {
  uint64_t begin = 0, end = 0;  // the code, as addresses of the companion
  uint32_t file = 0;            // into LineTable::files
  uint32_t line = 0;
};

struct LineTable {
  // Source paths as the tables give them (directory and name joined, lexically normal):
  // relative to the folder the objects were compiled in, or absolute.
  std::vector<std::string> files;
  // Each row runs to the next row of its sequence; rows of line 0 (code of no line) and rows
  // with no code are left out.
  std::vector<LineRow> rows;
};

// The line tables in TEXT, what `llvm-dwarfdump --debug-line` printed. Lines it does not know
// are skipped, so a table it cannot make sense of gives no rows rather than wrong ones.
LineTable ParseLineTables(std::string_view text);

// The line tables of the companion at PATH, by running llvm-dwarfdump on it; nullopt with ERROR
// when it cannot be run or refuses the file.
std::optional<LineTable> ReadLineTables(const std::string &path, std::string &error);

}  // namespace boardsim::coverage
