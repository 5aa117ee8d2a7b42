/*
 * Recovers a key by scanning the raw text, since a file that failed to parse has no tree to ask.
 * KeyAtLine splits the text into lines, walks down to the wanted line to find the table header in
 * force, then walks back up from that line to the nearest assignment. TableHeader and LeadingKey
 * each judge one trimmed line and return nothing when it does not fit.
 */
#include "syntax_error_key.h"

#include <map>
#include <optional>
#include <vector>

namespace boardsim::board_file {
namespace {

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// A key at the start of `text`, bare or in double quotes, with its length in the text.
std::optional<std::pair<std::string, size_t>> LeadingKey(std::string_view text) {
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    // The length counts both quotes: "ab" = 1 in the file gives the key ab and length 4, so the
    // caller's search for = starts after the closing quote.
    return std::pair{std::string(text.substr(1, close - 1)), close + 1};
  }
  size_t length = 0;
  while (length < text.size() && IsKeyChar(text[length])) ++length;
  if (length == 0) return std::nullopt;
  return std::pair{std::string(text.substr(0, length)), length};
}

// "[name]" or "[[name]]" alone on its line, apart from a comment. Lines of a multi-line array
// such as "[0x01, 0x01]," do not qualify: they hold commas.
std::optional<std::pair<std::string, bool>> TableHeader(std::string_view line) {
  bool is_array = line.starts_with("[[");
  size_t open = is_array ? 2 : 1;
  if (!line.starts_with("[")) return std::nullopt;
  size_t close = line.find(is_array ? "]]" : "]", open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = Trim(line.substr(close + (is_array ? 2 : 1)));
  // Text after the brackets other than a comment means the line is a value, not a header.
  if (!rest.empty() && rest[0] != '#') return std::nullopt;
  std::string name;
  for (char c : line.substr(open, close - open)) {
    // Blanks and quotes are dropped, so [ a . "b" ] yields a.b.
    if (c == ' ' || c == '\t' || c == '"') continue;
    if (!IsKeyChar(c)) return std::nullopt;
    name += c;
  }
  if (name.empty()) return std::nullopt;
  return std::pair{name, is_array};
}

}  // namespace

std::string KeyAtLine(std::string_view text, int line) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    // The last line needs no newline. Text ending in one yields a final empty line, so an error
    // reported there is still in range.
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (line < 1 || static_cast<size_t>(line) > lines.size()) return {};

  std::string table;
  size_t table_line = 0;  // index of the header line, 0 before any header
  std::map<std::string, size_t> array_entries;
  for (size_t i = 0; i < static_cast<size_t>(line); ++i) {
    if (auto header = TableHeader(Trim(lines[i]))) {
      table = header->first;
      // The count is taken before it grows: the first [[disk]] becomes disk[0], the second
      // disk[1].
      if (header->second) table += "[" + std::to_string(array_entries[header->first]++) + "]";
      table_line = i + 1;
    }
  }
  for (size_t i = static_cast<size_t>(line); i > table_line; --i) {
    std::string_view content = Trim(lines[i - 1]);
    auto key = LeadingKey(content);
    // Requiring = skips the inner lines of a multi-line array, where 0x01 would pass as a bare key
    // but a comma follows it.
    if (key && Trim(content.substr(key->second)).starts_with("="))
      return table.empty() ? key->first : table + "." + key->first;
  }
  return table;
}

}  // namespace boardsim::board_file
