// boardsim page and boardsim hii export: what setup shows after a boot, and the bytes of a
// published package list.
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "board/board_reader.h"
#include "board/guid_text.h"
#include "boot/boot_session.h"
#include "arguments.h"
#include "commands.h"
#include "core/efi_guid.h"
#include "hii/presentation/page_svg.h"
#include "hii/presentation/page_text.h"
#include "hii/presentation/setup_screen.h"
#include "hii/presentation/snapshot_pages.h"

namespace boardsim {
namespace {

BootReport BootBoard(const BoardConfig &board) {
  ImageCache cache(ImageCache::DefaultDirectory());
  return RunBoard(board, cache, TraceKinds::None());
}

}  // namespace

int PageCommand(const std::vector<std::string> &args) {
  Arguments arguments;
  if (!ParseArguments(args, {"--lang", "--svg"}, arguments)) return 2;
  BoardConfig board;
  if (!LoadBoard(arguments.boardPath, board)) return 2;
  std::string language = arguments.Value("--lang", "en-US");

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
                << hii::PrintableTag(page.language) << "\n";
    }
    hii::TextScreen screen = hii::ComposeSetupScreen(page);
    std::cout << hii::ScreenText(screen, ansi) << "\n";
    screens.push_back({hii::PageCaption(page), screen});
  }
  if (arguments.Has("--svg")) {
    std::ofstream file(arguments.Value("--svg"));
    file << hii::ScreensSvg(screens);
    if (!file) {
      std::cerr << "boardsim: cannot write " << arguments.Value("--svg") << "\n";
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
  Arguments arguments;
  if (!ParseArguments({args.begin() + 1, args.end()}, {"--guid", "--out"}, arguments)) return 2;
  if (!arguments.Has("--guid") || !arguments.Has("--out")) {
    std::cerr << "boardsim: hii export needs --guid GUID and --out FILE\n";
    return 2;
  }
  std::string guidText = arguments.Value("--guid"), outPath = arguments.Value("--out");
  Guid guid;
  if (!ParseGuid(guidText, guid)) {
    std::cerr << "boardsim: --guid " << guidText << ": expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n";
    return 2;
  }
  BoardConfig board;
  if (!LoadBoard(arguments.boardPath, board)) return 2;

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
    std::cerr << "boardsim: no package list " << guidText << " was published\n";
    return 1;
  }
  if (matches > 1) {
    std::cerr << "boardsim: " << matches << " package lists carry " << guidText
              << "; writing the newest\n";
  }
  std::vector<uint8_t> bytes = found->Export();
  std::ofstream file(outPath, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) {
    std::cerr << "boardsim: cannot write " << outPath << "\n";
    return 2;
  }
  std::cout << "wrote " << bytes.size() << " bytes of package list " << GuidText(found->guid) << " to "
            << outPath << "\n";
  return 0;
}

}  // namespace boardsim
