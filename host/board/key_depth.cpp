/*
 * Scans raw TOML text once, without building anything, and counts dots between separators to find
 * overlong keys. It keeps the line number through strings and comments so that the result can be
 * reported.
 */
#include "key_depth.h"

namespace boardsim::board_file {

int LineOfDeepKey(std::string_view text, size_t maxParts) {
  int line = 1;
  size_t dots = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\n') {
      line++;
      dots = 0;
    } else if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') i++;
    } else if (c == '"' || c == '\'') {
      // Skips a string, basic or literal, on one line or many ("""...""", '''...''').
      bool multi = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
      size_t j = i + (multi ? 3 : 1);
      for (; j < text.size(); j++) {
        if (text[j] == '\n') {
          if (!multi) break;  // an unterminated one-line string: toml++ will say so
          line++;
        } else if (c == '"' && text[j] == '\\') {
          // Skips the escaped character so that \" does not close a basic string; literal strings
          // have no escapes.
          j++;
          if (j < text.size() && text[j] == '\n') line++;
        } else if (text[j] == c && (!multi || text.substr(j, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''"))) {
          if (multi) j += 2;
          break;
        }
      }
      // Stops one short of the newline after an unterminated string, so the outer loop still
      // counts that line.
      i = j < text.size() && text[j] == '\n' ? j - 1 : j;
    } else if (c == '.') {
      // Parts are dots plus one: with a limit of 64, 63 dots pass and the 64th returns the line.
      if (++dots + 1 > maxParts) return line;
    } else if (c == ',' || c == '=' || c == '{' || c == '}') {
      dots = 0;
    }
  }
  return 0;
}

}  // namespace boardsim::board_file
