// boardsim page and boardsim hii export: what setup shows after a boot, and the bytes of a
// published package list.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>

#include "board/board_reader.h"
#include "board/guid_text.h"
#include "boot/boot_session.h"
#include "commands.h"
#include "core/efi_guid.h"
#include "hii/glyph_cells.h"
#include "hii/page_svg.h"
#include "hii/page_text.h"
#include "hii/setup_screen.h"

namespace boardsim {
namespace {

bool LoadBoardOrDefault(const std::string &path, BoardConfig &board) {
  BoardError error;
  bool ok = path.empty() ? ParseBoardText(DefaultBoardText(), "<default board>", board, error)
                         : ReadBoardFile(path, board, error);
  if (!ok) std::cerr << "boardsim: " << error.text() << "\n";
  return ok;
}

// Options of the form --name VALUE, and at most one board file.
bool ParseOptions(const std::vector<std::string> &args, const std::vector<std::string> &names,
                  std::map<std::string, std::string> &values, std::string &boardPath) {
  for (size_t i = 0; i < args.size(); i++) {
    if (!args[i].empty() && args[i][0] == '-') {
      if (std::find(names.begin(), names.end(), args[i]) == names.end()) {
        std::cerr << "boardsim: unknown option " << args[i] << "\n";
        return false;
      }
      if (i + 1 >= args.size()) {
        std::cerr << "boardsim: " << args[i] << " needs a value\n";
        return false;
      }
      values[args[i]] = args[i + 1];
      i++;
    } else if (boardPath.empty()) {
      boardPath = args[i];
    } else {
      std::cerr << "boardsim: more than one board file given\n";
      return false;
    }
  }
  return true;
}

BootReport BootBoard(const BoardConfig &board) {
  ImageCache cache(ImageCache::DefaultDirectory());
  return RunBoard(board, cache);
}

// The title as the page shows it, without the console's control characters.
std::string Caption(const hii::FormsetPage &page) {
  std::u16string shown;
  for (const hii::Glyph &glyph : hii::LayOutGlyphs(page.title)) shown.push_back(glyph.ch);
  return hii::Utf8(shown) + " (" + page.language + ")";
}

}  // namespace

int PageCommand(const std::vector<std::string> &args) {
  std::map<std::string, std::string> options;
  std::string boardPath;
  if (!ParseOptions(args, {"--lang", "--svg"}, options, boardPath)) return 2;
  BoardConfig board;
  if (!LoadBoardOrDefault(boardPath, board)) return 2;
  std::string language = options.count("--lang") ? options["--lang"] : "en-US";

  BootReport report = BootBoard(board);
  std::vector<hii::FormsetPage> pages = SnapshotPages(report.hii, language);
  if (pages.empty()) {
    std::cerr << "boardsim: no formset page was published" << (report.hii.taken ? "" : " (setup was not entered)")
              << "\n";
    return 1;
  }
  bool ansi = isatty(STDOUT_FILENO) != 0;
  std::vector<hii::CaptionedScreen> screens;
  for (const hii::FormsetPage &page : pages) {
    if (!hii::SameLanguage(page.language, language)) {
      std::cerr << "boardsim: formset " << GuidText(page.formsetGuid) << " has no " << language << " strings; showing "
                << page.language << "\n";
    }
    hii::TextScreen screen = hii::ComposeSetupScreen(page);
    std::cout << hii::ScreenText(screen, ansi) << "\n";
    screens.push_back({Caption(page), screen});
  }
  if (options.count("--svg")) {
    std::ofstream file(options["--svg"]);
    file << hii::ScreensSvg(screens);
    if (!file) {
      std::cerr << "boardsim: cannot write " << options["--svg"] << "\n";
      return 2;
    }
  }
  return 0;
}

int HiiCommand(const std::vector<std::string> &args) {
  if (args.empty() || args[0] != "export") {
    std::cerr << "boardsim: hii needs a sub-command: export\n";
    return 2;
  }
  std::map<std::string, std::string> options;
  std::string boardPath;
  if (!ParseOptions({args.begin() + 1, args.end()}, {"--guid", "--out"}, options, boardPath)) return 2;
  if (!options.count("--guid") || !options.count("--out")) {
    std::cerr << "boardsim: hii export needs --guid GUID and --out FILE\n";
    return 2;
  }
  Guid guid;
  if (!ParseGuid(options["--guid"], guid)) {
    std::cerr << "boardsim: --guid " << options["--guid"] << ": expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n";
    return 2;
  }
  BoardConfig board;
  if (!LoadBoardOrDefault(boardPath, board)) return 2;

  BootReport report = BootBoard(board);
  const hii::PackageList *found = nullptr;
  size_t matches = 0;
  for (const hii::PackageList &list : report.hii.lists) {
    if (SameGuid(list.guid, ToEfiGuid(guid))) {
      found = &list;  // the newest one published wins
      matches++;
    }
  }
  if (found == nullptr) {
    std::cerr << "boardsim: no package list " << options["--guid"] << " was published\n";
    return 1;
  }
  if (matches > 1) {
    std::cerr << "boardsim: " << matches << " package lists carry " << options["--guid"]
              << "; writing the newest\n";
  }
  std::vector<uint8_t> bytes = found->Export();
  std::ofstream file(options["--out"], std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) {
    std::cerr << "boardsim: cannot write " << options["--out"] << "\n";
    return 2;
  }
  std::cout << "wrote " << bytes.size() << " bytes of package list " << GuidText(found->guid) << " to "
            << options["--out"] << "\n";
  return 0;
}

}  // namespace boardsim
