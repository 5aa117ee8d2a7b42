// board_bytes: the whole-boot fuzz target's inputs (board_bytes.h) from board files, as boards,
// and the format's table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board_bytes.h"
#include "board_reader.h"

namespace {

// Command-line tool that turns board files into fuzz inputs, prints inputs as boards, and prints
// the format's table. main picks the command and hands the remaining arguments to Seed or Show,
// whose return value becomes the exit status. Messages about problems go to standard error and
// results to standard output. Both commands handle their files in order and stop at the first
// failure, so the work done for earlier files stands.
constexpr int kExitUsage = 2, kExitFile = 3;
constexpr size_t kMostInputBytes = 64 << 20;

constexpr const char *kHelp =
    "board_bytes: the whole-boot fuzz target's inputs.\n"
    "\n"
    "  board_bytes seed [--overwrite] OUT_DIR BOARD.toml...\n"
    "      writes the input of each board file to OUT_DIR/<its name without .toml>, after\n"
    "      checking that the input says all the board says (the first thing it cannot say is\n"
    "      named); --overwrite replaces inputs already there\n"
    "  board_bytes show INPUT...\n"
    "      prints the board each input decodes to, a line per record and field\n"
    "  board_bytes table\n"
    "      prints the input format as the Markdown table docs/fuzzing.md shows\n"
    "\n"
    "Exit status: 0 done, 2 bad usage or a refused board file, 3 a file could not be read or written.\n";

// Returns the exit status, so a caller can report and leave in one statement.
int Usage(const std::string &message) {
  std::cerr << "board_bytes: " << message << " (see board_bytes --help)\n";
  return kExitUsage;
}

// The first line of `wanted` that `got` does not have at its place, with its record.
std::string FirstDifference(const std::string &wanted, const std::string &got) {
  std::istringstream wantedLines(wanted), gotLines(got);
  std::string line, other, record;
  while (std::getline(wantedLines, line)) {
    // Record lines start at the margin and field lines are indented, so the last unindented line
    // names the record a field belongs to.
    if (!line.starts_with(" ")) record = line;
    // `got` running out of lines counts as a difference too.
    if (!std::getline(gotLines, other) || other != line) return record + ":" + line;
  }
  // Reached when `got` holds every wanted line and then more; the words complete the caller's "the
  // input cannot say".
  return "that it ends there";
}

// Takes its arguments by value because it removes the flag, after which the first is the folder
// and the rest are board files.
int Seed(std::vector<std::string> args) {
  bool overwrite = !args.empty() && args.front() == "--overwrite";
  if (overwrite) args.erase(args.begin());
  if (args.size() < 2) return Usage("seed needs OUT_DIR and at least one board file");
  std::filesystem::path out(args.front());
  std::error_code error;
  if (!std::filesystem::is_directory(out, error)) {
    std::cerr << "board_bytes: " << out.string() << ": not a folder\n";
    return kExitFile;
  }
  for (size_t i = 1; i < args.size(); i++) {
    boardsim::BoardConfig board;
    boardsim::BoardError refused;
    if (!boardsim::ReadBoardFile(args[i], board, refused)) {
      std::cerr << refused.text() << "\n";
      return refused.unreadable ? kExitFile : kExitUsage;
    }
    std::vector<uint8_t> bytes = boardsim::fuzz::EncodeBoard(board);
    boardsim::BoardConfig decoded = boardsim::fuzz::DecodeBoard(bytes.data(), bytes.size());
    // Compared before anything is written, so a board that the records cannot fully express leaves
    // no seed behind.
    std::string wanted = boardsim::fuzz::BoardText(board), got = boardsim::fuzz::BoardText(decoded);
    if (wanted != got) {
      std::cerr << args[i] << ": the input cannot say " << FirstDifference(wanted, got) << "\n";
      return kExitUsage;
    }
    // boards/x.toml becomes OUT_DIR/x. Two board files with the same stem share a seed: the second
    // is refused, or replaces the first under --overwrite.
    std::filesystem::path seed = out / std::filesystem::path(args[i]).stem();
    if (!overwrite && std::filesystem::exists(seed, error)) {
      std::cerr << "board_bytes: " << seed.string() << ": already there (--overwrite replaces it)\n";
      return kExitFile;
    }
    std::ofstream file(seed, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing here brings a failed write to light while it can still be reported; the destructor
    // would drop the error.
    if (!file.flush()) {
      std::cerr << "board_bytes: " << seed.string() << ": cannot write\n";
      return kExitFile;
    }
  }
  return 0;
}

int Show(const std::vector<std::string> &inputs) {
  if (inputs.empty()) return Usage("show needs at least one input");
  for (const std::string &path : inputs) {
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    // On some platforms opening a folder as a stream succeeds, hence the separate test.
    if (!file || std::filesystem::is_directory(path, error)) {
      std::cerr << "board_bytes: " << path << ": cannot read\n";
      return kExitFile;
    }
    // Checked before the whole file is read into memory. If the size cannot be found, file_size
    // returns the largest value, so the path is refused here as well.
    if (std::filesystem::file_size(path, error) > kMostInputBytes) {
      std::cerr << "board_bytes: " << path << ": more than " << (kMostInputBytes >> 20) << " MiB, no fuzz input\n";
      return kExitUsage;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
      std::cerr << "board_bytes: " << path << ": cannot read\n";
      return kExitFile;
    }
    // A single input gets no heading, so its output is exactly the board's text, the form the seed
    // test compares with.
    if (inputs.size() > 1) std::cout << "== " << path << "\n";
    std::cout << boardsim::fuzz::BoardText(boardsim::fuzz::DecodeBoard(bytes.data(), bytes.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help wins wherever it stands, even after a command or among file names.
  for (const std::string &arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      return 0;
    }
  }
  if (args.empty()) return Usage("say seed, show or table");
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "seed") return Seed(args);
  if (command == "show") return Show(args);
  if (command == "table") {
    if (!args.empty()) return Usage("table takes no arguments");
    std::cout << boardsim::fuzz::FormatTable();
    return 0;
  }
  return Usage("unknown command '" + command + "'");
}
