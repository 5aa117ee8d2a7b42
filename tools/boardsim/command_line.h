// What the boardsim sub-commands share: the exit statuses, the board and images options, the
// output files checked before a boot, and the progress line.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "board/board_config.h"
#include "loader/image_cache.h"

namespace boardsim {

// The same for every command.
enum ExitStatus : int {
  kExitClean = 0,   // the boot ran and found no faults (findings alone do not fail it)
  kExitFaults = 1,  // the boot (or one of the boots) found faults
  kExitUsage = 2,   // bad usage: an unknown option, a bad value, a board file that is refused
  kExitFile = 3,    // a file could not be read or written; the system's reason is given
};

// Raised by a command's preparation to stop with a status; the message is already printed.
struct Stop {
  int status;
};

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
// board's [boot] order (status 2 for an unknown kind, 3 for missing files). Throws Stop.
PreparedBoard PrepareBoard(const BoardOptions &options);

// A file the user named for output, or "-" for standard output. Checked when named, before any
// boot runs, so that a long run is not thrown away at the end; written only when Write is called.
class OutputFile {
 public:
  OutputFile() = default;
  // Throws Stop(3) with the system's reason when the file cannot be written.
  void Check(const std::string &option, const std::string &path);
  bool named() const { return !path_.empty(); }
  bool toStandardOutput() const { return path_ == "-"; }
  // False with the reason printed.
  bool Write(const std::string &bytes) const;

 private:
  std::string option_;
  std::string path_;
};

// "N boot" / "N boots".
std::string Count(size_t n, const char *one, const char *many);

// A progress line on standard error, kept up to date while the work goes on; only when
// standard error is a terminal, so logs and pipes see nothing of it.
class Progress {
 public:
  explicit Progress(std::string what);
  ~Progress();
  void operator()(size_t done, size_t total);

 private:
  std::string what_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace boardsim
