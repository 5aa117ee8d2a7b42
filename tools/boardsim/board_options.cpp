/*
 * Turns the shared command-line options into things a command can use: a loaded board with its
 * image cache, a checked report file and a progress line. AddTo binds the members to the parser,
 * so the object must stay in place until parsing is done; only then can PrepareBoard or Check read
 * it. Bad input ends the command through Refuse, which carries the exit status and the message.
 */
#include "board_options.h"

#include <unistd.h>

#include <iostream>

#include "board/board_reader.h"
#include "boot/image_choice.h"
#include "report/count_text.h"

namespace boardsim {

void BoardOptions::AddTo(CLI::App &command) {
  command.add_option("BOARD.toml", board, "board file; without one, the built-in default board")->type_name("");
  command.add_option("--images", images,
                     "which build of the drivers runs: host, aarch64 or x64 (default: the board's [boot] images, "
                     "else host)")
      ->type_name("KIND");
  command.add_option("--image-dir", imageDir, "folder of the images (default: this build's folder for the kind)")
      ->type_name("DIR");
}

PreparedBoard PrepareBoard(const BoardOptions &options) {
  using command_line::Refuse;
  PreparedBoard prepared;
  BoardError error;
  bool ok = options.board.empty() ? ParseBoardText(DefaultBoardText(), "<default board>", prepared.board, error)
                                  : ReadBoardFile(options.board, prepared.board, error);
  if (!ok) Refuse(error.unreadable ? kExitFile : kExitUsage, error.text());
  ImageChoice images;
  std::string problem;
  if (!ChooseImages(options.images, prepared.board.boot.images, options.imageDir, prepared.board.boot.order, images,
                    problem)) {
    Refuse(kExitUsage, "--images " + problem);
  }
  // The kind chosen is written back, so that the board and its cache agree when --images overrides
  // the board.
  prepared.board.boot.images = images.kind;
  prepared.cache = std::move(images.cache);
  if (!images.missing.empty()) {
    std::string list;
    for (const std::string &path : images.missing) list += "\n  " + path;
    Refuse(kExitFile, std::string("the ") + ImageKindName(images.kind) + " images folder " + images.directory + " lacks " +
                          Count(images.missing.size(), "file", "files") + " the board's [boot] order needs:" + list +
                          "\nBuild them (" +
                          (images.kind == ImageKind::kHost ? "cmake --build build" : "-DFIRMWARE_IMAGES=ON") +
                          ") or name the folder that holds them with --image-dir.");
  }
  return prepared;
}

void ReportOption::AddTo(CLI::App &command, const std::string &what) {
  option = command.add_option("--report", path, what + "; - writes it alone to standard output")->type_name("FILE");
}

OutputFile ReportOption::Check() const {
  OutputFile file;
  // Not given: the caller gets an OutputFile with no name, which is different from an empty name
  // given by the user.
  if (option == nullptr || option->count() == 0) return file;
  if (path.empty()) command_line::Refuse(kExitUsage, "--report takes FILE, where the JSON report goes" + formerly);
  // The name must be longer than the ending: "a.toml" is refused, while ".toml" alone goes on to
  // the file check.
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".toml") == 0) {
    command_line::Refuse(kExitUsage, "--report " + path +
                                         ": a board file where the JSON report goes; give the board before the "
                                         "options and the report after --report (--report report.json)" +
                                         formerly);
  }
  file.Check("--report", path);
  return file;
}

Progress::Progress(std::string what, std::string unit)
    : what_(std::move(what)), unit_(std::move(unit)), shown_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() {
  // Only a line that was drawn is erased, so nothing is sent when standard error is not a
  // terminal.
  if (drawn_) std::cerr << "\r\033[K" << std::flush;  // leave the terminal as it was
}

void Progress::operator()(size_t done, size_t total) {
  if (!shown_) return;
  // Returns to the start of the line and clears it first, so a shorter text leaves nothing of a
  // longer one behind.
  std::cerr << "\r\033[K" << what_ << ": " << done << "/" << total << " " << unit_ << std::flush;
  drawn_ = true;
}

}  // namespace boardsim
