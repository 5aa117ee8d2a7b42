/*
 * Turns the text llvm-dwarfdump prints for line tables into address ranges, each with a source
 * file and line. The text goes line by line through a UnitReader, which remembers the current
 * unit's directories and file names and the last row read. A row yields a range only when the next
 * one shows where its code ends. File numbers hold within one unit, so they are translated into
 * indices of a file list shared by all units.
 */
#include "line_table.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "program_output.h"

namespace boardsim::coverage {
namespace {

// The text between the first and the last double quote of LINE.
std::optional<std::string> Quoted(std::string_view line) {
  size_t open = line.find('"'), close = line.rfind('"');
  // A single quote is found by both searches and counts as none; two adjacent ones give an empty
  // string.
  if (open == std::string_view::npos || close == open) return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

// The number in brackets of "name[  3]...".
std::optional<uint32_t> Index(std::string_view line) {
  size_t open = line.find('['), close = line.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string_view digits = line.substr(open + 1, close - open - 1);  // right-aligned: "[  3]"
  // With nothing but blanks the search returns npos; the minimum then removes them all, and the
  // empty rest fails to parse below.
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Splits LINE at runs of blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t begin = line.find_first_not_of(" \t\r", at);
    if (begin == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", begin);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

// The whole word must be a number: "12x" fails. Base 16 demands a 0x prefix, which is cut off
// because from_chars does not accept one.
template <typename T> bool Number(std::string_view word, T &value, int base = 10) {
  if (base == 16) {
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    word.remove_prefix(2);
  }
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return ec == std::errc() && end == word.data() + word.size();
}

// The tables being read, with each path's index into their files.
struct Tables {
  LineTable table;
  std::unordered_map<std::string, uint32_t> fileIndex;
};

// The tables as they are read: the unit's directories and files, and the sequence in progress.
class UnitReader {
 public:
  explicit UnitReader(Tables &tables) : tables_(tables) {}

  void Line(std::string_view line) {
    size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string_view::npos) return;
    std::string_view text = line.substr(indent);
    // A new unit numbers its directories and files afresh, so what was kept for the previous one
    // must go. The ranges and files in tables_ stay.
    if (text.starts_with("debug_line[")) {
      directories_.clear();
      names_.clear();
      indices_.clear();
      file_ = -1;
      open_ = false;
    } else if (text.starts_with("include_directories[")) {
      std::optional<uint32_t> index = Index(text);
      std::optional<std::string> path = Quoted(text);
      if (index && path) directories_[*index] = *path;
    } else if (text.starts_with("file_names[")) {
      std::optional<uint32_t> index = Index(text);
      // The name and dir_index lines that follow belong to this entry; after an unreadable index
      // they are skipped.
      file_ = index ? int64_t(*index) : -1;
    } else if (text.starts_with("name:") && file_ >= 0) {
      if (std::optional<std::string> name = Quoted(text)) names_[uint32_t(file_)].name = *name;
    } else if (text.starts_with("dir_index:") && file_ >= 0) {
      std::vector<std::string_view> words = Words(text);
      uint32_t directory = 0;
      if (words.size() == 2 && Number(words[1], directory)) names_[uint32_t(file_)].directory = directory;
    } else if (text.starts_with("0x")) {
      Row(text);
    }
  }

 private:
  struct FileName {
    std::string name;
    uint32_t directory = 0;
  };

  // Address Line Column File ISA Discriminator Flags...
  void Row(std::string_view text) {
    std::vector<std::string_view> words = Words(text);
    uint64_t address = 0;
    uint32_t line = 0, file = 0;
    if (words.size() < 6 || !Number(words[0], address, 16) || !Number(words[1], line) || !Number(words[3], file)) {
      open_ = false;  // a row it cannot read: the sequence's next row starts afresh
      return;
    }
    bool endSequence = false;
    // Six columns come before the flags, so the search starts at the seventh word.
    for (size_t i = 6; i < words.size(); i++) endSequence |= words[i] == "end_sequence";
    if (open_ && address > openAddress_ && openLine_ != 0) {
      if (std::optional<uint32_t> index = FileIndex(openFile_)) {
        tables_.table.rows.push_back({openAddress_, address, *index, openLine_});
      }
    }
    // The end row only closes the range before it; left open, it would stretch to the start of the
    // next sequence.
    open_ = !endSequence;
    openAddress_ = address;
    openLine_ = line;
    openFile_ = file;
  }

  // The table-wide index of this unit's file FILE, made on first use; none for a file the unit
  // does not name.
  std::optional<uint32_t> FileIndex(uint32_t file) {
    auto known = indices_.find(file);
    if (known != indices_.end()) return known->second;
    auto name = names_.find(file);
    if (name == names_.end() || name->second.name.empty()) return std::nullopt;
    std::filesystem::path path(name->second.name);
    // A relative name stays as it is when its directory is 0 or not listed.
    if (path.is_relative() && name->second.directory != 0) {
      auto directory = directories_.find(name->second.directory);
      if (directory != directories_.end()) path = std::filesystem::path(directory->second) / path;
    }
    // Different spellings of a path must share one entry: /a/b/../c.h and /a/c.h both become
    // /a/c.h.
    std::string normal = path.lexically_normal().string();
    // The size before the insertion is the position push_back fills next, which keeps map and list
    // in step.
    auto [existing, added] = tables_.fileIndex.try_emplace(normal, uint32_t(tables_.table.files.size()));
    if (added) tables_.table.files.push_back(normal);
    uint32_t index = existing->second;
    indices_.emplace(file, index);
    return index;
  }

  Tables &tables_;
  std::map<uint32_t, std::string> directories_;
  std::map<uint32_t, FileName> names_;
  // Unit file number to table-wide index, so that the path is built once per file and not for
  // every row.
  std::unordered_map<uint32_t, uint32_t> indices_;
  int64_t file_ = -1;  // the file_names entry being read
  bool open_ = false;  // a row waits for the next one to end its code
  uint64_t openAddress_ = 0;
  uint32_t openLine_ = 0, openFile_ = 0;
};

}  // namespace

LineTable ParseLineTables(std::string_view text) {
  Tables tables;
  UnitReader unit(tables);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline.
    if (end == std::string_view::npos) end = text.size();
    unit.Line(text.substr(at, end - at));
    at = end + 1;
  }
  // A member is not moved implicitly on return, so without std::move the table would be copied.
  return std::move(tables.table);
}

std::optional<LineTable> ReadLineTables(const std::string &path, std::string &error) {
  std::optional<std::string> text = ProgramOutput({"llvm-dwarfdump", "--debug-line", path}, error);
  // Only missing output gives nullopt; output without usable rows gives an empty table.
  if (!text) return std::nullopt;
  return ParseLineTables(*text);
}

}  // namespace boardsim::coverage
