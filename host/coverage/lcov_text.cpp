/*
 * Builds the text file by file, counting the lines that ran while writing them, since the totals
 * follow the lines.
 */
#include "lcov_text.h"

namespace boardsim::coverage {

std::string LcovText(const SourceLines &lines, const std::string &test) {
  std::string text;
  for (const auto &[file, fileLines] : lines) {
    // A file without lines gets no record at all.
    if (fileLines.empty()) continue;
    text += "TN:" + test + "\nSF:" + file + "\n";
    size_t hit = 0;
    for (const auto &[line, run] : fileLines) {
      text += "DA:" + std::to_string(line) + (run ? ",1\n" : ",0\n");
      hit += run ? 1 : 0;
    }
    text += "LF:" + std::to_string(fileLines.size()) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
  }
  return text;
}

}  // namespace boardsim::coverage
