/*
 * Prepares a command's inputs and outputs before any boot, so that mistakes show up early.
 * PrepareBoard settles the kind of images, the board and the image folder; OutputFile::Check tests
 * a named output without writing to it, and Write delivers the bytes later. Preparation failures
 * print their message and throw Stop with the exit status, while a failed Write prints its reason
 * and returns false.
 */
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <file_io/file_io.h>

#include "board/board_reader.h"
#include "board/image_kind.h"

namespace boardsim {
namespace {

// A file named for output is written through a temporary file and renamed into place; an
// existing regular file of the user's is replaced, nothing else is.
const file_io::OutputRules kOutputRules{"boardsim", true, {}};

}  // namespace

void BoardOptions::AddTo(CLI::App &command) {
  command.add_option("board", board, "board file (TOML); without one, the built-in default board")
      ->type_name("BOARD.toml");
  command.add_option("--images", images,
                     "which build of the drivers runs: host, aarch64 or x64 (default: the board's [boot] images, "
                     "else host)")
      ->type_name("KIND");
  command.add_option("--image-dir", imageDir, "folder of the images (default: this build's folder for the kind)")
      ->type_name("DIR");
}

PreparedBoard PrepareBoard(const BoardOptions &options) {
  PreparedBoard prepared;
  ImageKind kind = ImageKind::kHost;
  // The kind is checked before the board is read: a typo on the command line is the first thing to say.
  if (!options.images.empty() && !ParseImageKind(options.images, kind)) {
    std::cerr << "boardsim: --images " << options.images << ": not a kind of images; use host, aarch64 or x64\n";
    throw Stop{kExitUsage};
  }
  BoardError error;
  bool ok = options.board.empty() ? ParseBoardText(DefaultBoardText(), "<default board>", prepared.board, error)
                                  : ReadBoardFile(options.board, prepared.board, error);
  if (!ok) {
    std::cerr << "boardsim: " << error.text() << "\n";
    throw Stop{error.unreadable ? kExitFile : kExitUsage};
  }
  // Only now is the board's own choice known; a kind from the command line wins over it. Writing
  // the result back keeps the board in step with the cache built below.
  if (options.images.empty()) kind = prepared.board.boot.images;
  prepared.board.boot.images = kind;
  std::string directory = options.imageDir.empty() ? ImageCache::DefaultDirectory(kind) : options.imageDir;
  prepared.cache = std::make_unique<ImageCache>(directory, kind);
  // All the missing files are collected first, so the user sees the full list in one run.
  std::vector<std::string> missing = prepared.cache->MissingFiles(prepared.board.boot.order);
  if (!missing.empty()) {
    std::cerr << "boardsim: the " << ImageKindName(kind) << " images folder " << directory << " lacks "
              << Count(missing.size(), "file", "files") << " the board's [boot] order needs:\n";
    for (const std::string &path : missing) std::cerr << "  " << path << "\n";
    std::cerr << "Build them (" << (kind == ImageKind::kHost ? "cmake --build build" : "-DFIRMWARE_IMAGES=ON")
              << ") or name the folder that holds them with --image-dir.\n";
    throw Stop{kExitFile};
  }
  return prepared;
}

// Must come before Write, which uses the option and path stored here.
void OutputFile::Check(const std::string &option, const std::string &path) {
  option_ = option;
  path_ = path;
  if (path.empty()) {
    std::cerr << "boardsim: " << option << " needs a file name, or - for standard output\n";
    throw Stop{kExitUsage};
  }
  if (path == "-") return;
  // Throws, so a check that fails never falls through to the next one.
  auto refuse = [&](const char *reason) {
    std::cerr << "boardsim: " << option << " " << path << ": cannot write: " << reason << "\n";
    throw Stop{kExitFile};
  };
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    // The path exists but is a directory, so stat set no errno and the reason has to be supplied.
    if (S_ISDIR(info.st_mode)) refuse(std::strerror(EISDIR));
    if (access(path.c_str(), W_OK) != 0) refuse(std::strerror(errno));
  } else {
    // A missing file is fine as long as it can be created, so the checks move to its folder. A
    // missing folder gives the same ENOENT here and is caught by the stat below.
    if (errno != ENOENT) refuse(std::strerror(errno));
    size_t slash = path.find_last_of('/');
    // "report.json" gives ".", "/report.json" gives "/" and "out/report.json" gives "out". Without
    // the case for slash 0 the root would become an empty name.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &info) != 0) refuse(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) refuse(std::strerror(ENOTDIR));
    // Creating an entry in a folder needs both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0) refuse(std::strerror(errno));
  }
  // What the write would refuse (a symbolic link, a device, another user's file) is refused now.
  std::string error;
  if (!file_io::CheckOutputPath(path, kOutputRules, error)) {
    std::cerr << "boardsim: " << option << " " << error << "\n";
    throw Stop{kExitFile};
  }
}

bool OutputFile::Write(const std::string &bytes) const {
  if (toStandardOutput()) {
    // The flush brings a write error, such as a full disk, into the stream state before it is
    // tested.
    std::cout << bytes << std::flush;
    return bool(std::cout);
  }
  std::string error;
  // A view of the caller's bytes, not a copy; it is used only during this call.
  std::span<const uint8_t> data(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  bool ok = file_io::WriteWholeFile(path_, data, kOutputRules, error);
  if (!ok) std::cerr << "boardsim: " << option_ << " " << error << "\n";
  return ok;
}

// Only 1 takes the singular, so 0 gives "0 files".
std::string Count(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The terminal check is made once, here, and holds for the life of the object.
Progress::Progress(std::string what) : what_(std::move(what)), shown_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() {
  if (drawn_) std::cerr << "\r\033[K" << std::flush;  // leave the terminal as it was
}

// Each call redraws the same line in place, and drawn_ tells the destructor that there is
// something to erase.
void Progress::operator()(size_t done, size_t total) {
  if (!shown_) return;
  std::cerr << "\r\033[K" << what_ << ": " << done << "/" << total << " boots" << std::flush;
  drawn_ = true;
}

}  // namespace boardsim
