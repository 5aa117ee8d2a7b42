// What the boardsim sub-commands share beyond the tools' common shape (tools/command_line): the
// board and images options, the board made ready to boot, the JSON report's option, and the
// progress line.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "board/board_config.h"
#include "loader/image_cache.h"
#include "output_file.h"
#include "program.h"

namespace boardsim {

using command_line::kExitClean;
using command_line::kExitFaults;
using command_line::kExitFile;
using command_line::kExitUsage;
using command_line::OutputFile;
using command_line::Run;

// [BOARD.toml] --images KIND --image-dir DIR
struct BoardOptions {
  std::string board;     // "" for the built-in default board
  std::string images;    // "" for the board's own [boot] images
  std::string imageDir;  // "" for the default folder of the kind
  void AddTo(CLI::App &command);
};

// A board ready to boot with the cache of its images.
struct PreparedBoard {
  BoardConfig board;
  std::unique_ptr<ImageCache> cache;
};

// Reads the board (status 3 for a file that cannot be read, 2 for one that is refused), picks
// the kind of images and their folder, and checks that the folder holds every image of the
// board's [boot] order (status 2 for an unknown kind, 3 for missing files). Ends the command
// (command_line::Stop) on any of them.
PreparedBoard PrepareBoard(const BoardOptions &options);

// --report FILE: the JSON report, the same option on every command that writes one; - writes it
// alone to standard output, in place of the text.
struct ReportOption {
  std::string path;
  CLI::Option *option = nullptr;
  std::string formerly;  // what the option once meant on this command, said when it is misused
  void AddTo(CLI::App &command, const std::string &what);
  // Checks the file before the work starts (see OutputFile::Check). A name ending in .toml is
  // refused: it is a board file given where the report goes.
  OutputFile Check() const;
};

// A progress line on standard error, kept up to date while the work goes on; only when
// standard error is a terminal, so logs and pipes see nothing of it.
class Progress {
 public:
  explicit Progress(std::string what, std::string unit = "boots");
  ~Progress();
  void operator()(size_t done, size_t total);

 private:
  std::string what_;
  std::string unit_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace boardsim
