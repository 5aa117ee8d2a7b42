/*
 * Resolves each table file to its line map once, then folds the rows in by file index.
 */
#include "source_lines.h"

#include <filesystem>
#include <vector>

namespace boardsim::coverage {

void AddRunLines(const LineTable &table, const RangeSet &ran, const std::string &root, SourceLines &lines) {
  std::vector<std::map<uint32_t, bool> *> files;
  for (const std::string &file : table.files) {
    std::filesystem::path path(file);
    if (path.is_relative()) path = (std::filesystem::path(root) / path).lexically_normal();
    // Map nodes stay put as more paths are inserted, so these pointers hold.
    files.push_back(&lines[path.string()]);
  }
  for (const LineRow &row : table.rows) {
    bool &run = (*files[row.file])[row.line];
    // A line stays run once set, even by an earlier table.
    run = run || ran.Overlaps(row.begin, row.end);
  }
}

}  // namespace boardsim::coverage
