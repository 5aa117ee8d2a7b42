// boardsim page, hii list and hii export: what setup shows after a boot, and the package lists
// the drivers published.
#include <unistd.h>

#include <uefi/hii.h>

#include <iostream>
#include <sstream>

#include "board/guid_text.h"
#include "board_options.h"
#include "boot/boot_session.h"
#include "commands.h"
#include "core/efi_guid.h"
#include "debugger_option.h"
#include "hii/presentation/page_svg.h"
#include "hii/presentation/page_text.h"
#include "hii/presentation/setup_screen.h"
#include "hii/presentation/snapshot_pages.h"
#include "report/count_text.h"

namespace boardsim {
namespace {

// The name of the image that published list `i` of the snapshot, in the boot the snapshot is of.
std::string Publisher(const BootReport &report, size_t i) {
  // A list without a recorded publisher counts as -1, the same as one whose publisher is no image.
  // With publishers {2, -1}, list 0 gets the name at index 2 of the images and list 1 becomes "the
  // platform".
  int16_t image = i < report.hii.publishers.size() ? report.hii.publishers[i] : -1;
  if (image < 0 || report.traces.empty()) return "the platform";
  // The indexes are looked up in the images of the last trace, and one beyond the end falls back
  // to the platform instead of reading past the vector.
  const std::vector<std::string> &images = report.traces.back().images;
  return size_t(image) < images.size() ? images[size_t(image)] : "the platform";
}

// Kinds are joined in package order and strings come last as one entry. A forms package with
// strings in two languages gives "forms, strings (en-US zh-Hans)". Kinds are not made unique, so
// two forms packages read "forms, forms".
std::string PackageKinds(const hii::PackageList &list) {
  std::string kinds;
  auto add = [&](const std::string &kind) { kinds += (kinds.empty() ? "" : ", ") + kind; };
  std::string languages;
  for (const hii::Package &package : list.packages) {
    switch (package.type) {
      case EFI_HII_PACKAGE_TYPE_GUID: add("guid"); break;
      case EFI_HII_PACKAGE_FORMS: add("forms"); break;
      case EFI_HII_PACKAGE_STRINGS: break;  // listed by language below
      case EFI_HII_PACKAGE_FONTS: add("fonts"); break;
      case EFI_HII_PACKAGE_IMAGES: add("images"); break;
      case EFI_HII_PACKAGE_SIMPLE_FONTS: add("simple fonts"); break;
      case EFI_HII_PACKAGE_DEVICE_PATH: add("device path"); break;
      case EFI_HII_PACKAGE_KEYBOARD_LAYOUT: add("keyboard layout"); break;
      case EFI_HII_PACKAGE_ANIMATIONS: add("animations"); break;
      default: add("type " + std::to_string(package.type)); break;
    }
  }
  for (const std::string &language : list.Languages()) languages += (languages.empty() ? "" : " ") + language;
  if (!languages.empty()) add("strings (" + languages + ")");
  return kinds.empty() ? "no packages" : kinds;
}

// Why a boot left no formset page: setup not entered, drivers that did not run, lists without forms.
std::string WhyNoPage(const BoardConfig &board, const BootReport &report) {
  std::ostringstream why;
  if (board.setup.enter == 0) why << "  setup was not entered ([setup] enter = 0); the page is read at the end of the boot\n";
  // The report can hold drivers of several boots, as resets start new ones. Only the last boot is
  // explained, taken from the last entry, since the page is read at its end.
  int lastBoot = report.drivers.empty() ? 0 : report.drivers.back().boot;
  size_t ran = 0;
  for (const DriverReport &driver : report.drivers) {
    if (driver.boot != lastBoot) continue;
    if (!driver.present) {
      why << "  " << driver.name << " did not run: not in this build\n";
    } else if (driver.round == 0 && driver.status == EFI_NOT_STARTED) {
      // A driver can return EFI_NOT_STARTED itself, so the status alone does not prove it was
      // never dispatched; round 0 has to go with it. With any other round the status is reported
      // below as one the driver returned.
      why << "  " << driver.name << " did not run: not dispatched: " << driver.notDispatched << "\n";
    } else if (EFI_ERROR(driver.status)) {
      why << "  " << driver.name << " returned " << StatusConstantName(driver.status) << "\n";
    } else {
      // Drivers that ran without an error are only counted, because they have no reason of their
      // own to print.
      ran++;
    }
  }
  // A list without forms cannot give a page, so it is named with its publisher as a likely place
  // to look.
  for (size_t i = 0; i < report.hii.lists.size(); i++) {
    if (report.hii.lists[i].HasType(EFI_HII_PACKAGE_FORMS)) continue;
    why << "  " << Publisher(report, i) << " published " << GuidText(report.hii.lists[i].guid)
        << " without a forms package\n";
  }
  if (ran > 0) {
    why << "  " << Count(ran, "driver", "drivers")
        << " ran without publishing a formset (SataPortPageDxe publishes the SATA page when setup is entered, "
           "except on board type 5, where it stays idle)\n";
  }
  for (const Fault &fault : report.faults) why << "  fault: " << fault.kind << ": " << fault.detail << "\n";
  return why.str();
}

}  // namespace

// Boots the board, builds the pages from the HII snapshot in the report and draws each as a text
// screen, keeping the screens for the SVG file. As in the other commands, the callback only stores
// the work in `run`.
void AddPageCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    std::string language = "en-US";
    std::string svg;
    CLI::Option *svgOption = nullptr;
    DebuggerOption gdb;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command =
      app.add_subcommand("page", "Boot the board and show the setup pages the drivers published, as setup draws them");
  options->board.AddTo(*command);
  command->add_option("--lang", options->language, "language of the strings shown (default en-US), e.g. zh-Hans")
      ->type_name("LANG");
  options->svgOption =
      command->add_option("--svg", options->svg, "also draw the pages into an SVG file; - for standard output")
          ->type_name("FILE");
  options->gdb.AddTo(*command);
  command->callback([options, &run] {
    run = [options]() -> int {
      options->gdb.Check();
      OutputFile svg;
      // The SVG file is checked before the boot, so a path that cannot be written is refused
      // without waiting for it.
      if (options->svgOption->count() > 0) svg.Check("--svg", options->svg);
      PreparedBoard prepared = PrepareBoard(options->board);
      options->gdb.Attach(prepared);
      BootReport report = RunBoard(prepared.board, *prepared.cache, TraceKinds::None());
      options->gdb.End(report.faults.empty() ? kExitClean : kExitFaults);
      std::vector<hii::FormsetPage> pages = SnapshotPages(report.hii, options->language);
      // No page at all is a failure in its own right: the reasons go to standard error and the
      // status is kExitFaults even if the boot had no faults. No SVG is written.
      if (pages.empty()) {
        // The board's own name is preferred and put in quotes, then the board given on the command
        // line, then the words for the default board.
        std::string name = prepared.board.name.empty()
                               ? (options->board.board.empty() ? "the default board" : options->board.board)
                               : "\"" + prepared.board.name + "\"";
        std::cerr << "boardsim: no formset page was published on " << name << ":\n"
                  << WhyNoPage(prepared.board, report);
        return kExitFaults;
      }
      // Escape codes are used only when a terminal reads the output, so a pipe or a file gets
      // plain text.
      bool ansi = isatty(STDOUT_FILENO) != 0 && !svg.toStandardOutput();
      std::vector<hii::CaptionedScreen> screens;
      for (const hii::FormsetPage &page : pages) {
        // A page can come back in another language than the one asked for. It is still shown, and
        // the note goes to standard error to keep it out of the screens.
        if (!hii::SameLanguage(page.language, options->language)) {
          std::cerr << "boardsim: formset " << GuidText(page.formsetGuid) << " has no " << options->language
                    << " strings; showing " << hii::PrintableTag(page.language) << "\n";
        }
        hii::TextScreen screen = hii::ComposeSetupScreen(page);
        if (!svg.toStandardOutput()) std::cout << hii::ScreenText(screen, ansi) << "\n";
        // The same composed screen serves the text and the SVG, so the two cannot show different
        // content.
        screens.push_back({hii::PageCaption(page), screen});
      }
      if (svg.named() && !svg.Write(hii::ScreensSvg(screens))) return kExitFile;
      return report.faults.empty() ? kExitClean : kExitFaults;
    };
  });
}

void AddHiiCommands(CLI::App &app, Run &run) {
  CLI::App *hii = app.add_subcommand("hii", "The HII package lists the drivers published");
  // "boardsim hii" alone does nothing useful, so the parser insists on list or export.
  hii->require_subcommand(1);

  auto listOptions = std::make_shared<BoardOptions>();
  CLI::App *list = hii->add_subcommand("list", "Boot the board and name every published package list: GUID, publisher, packages");
  listOptions->AddTo(*list);
  list->callback([listOptions, &run] {
    run = [listOptions]() -> int {
      PreparedBoard prepared = PrepareBoard(*listOptions);
      BootReport report = RunBoard(prepared.board, *prepared.cache, TraceKinds::None());
      // A boot that published nothing is not an error here; the status depends only on faults.
      if (report.hii.lists.empty()) std::cout << "No package list was published.\n";
      for (size_t i = 0; i < report.hii.lists.size(); i++) {
        const hii::PackageList &published = report.hii.lists[i];
        std::cout << GuidText(published.guid) << "  " << Publisher(report, i) << "  " << PackageKinds(published)
                  << "\n";
      }
      return report.faults.empty() ? kExitClean : kExitFaults;
    };
  });

  // export has its own options object, apart from the one for list, so values parsed for one
  // command never reach the other.
  struct ExportOptions {
    BoardOptions board;
    std::string guid, out;
  };
  auto exportOptions = std::make_shared<ExportOptions>();
  CLI::App *exporter = hii->add_subcommand(
      "export", "Boot the board and write the bytes of one published package list (see hii list for the GUIDs)");
  exportOptions->board.AddTo(*exporter);
  exporter->add_option("--guid", exportOptions->guid, "the package list's GUID, as hii list shows it")
      ->type_name("GUID")
      ->required();
  exporter->add_option("--out", exportOptions->out, "the file to write; - for standard output")
      ->type_name("FILE")
      ->required();
  exporter->callback([exportOptions, &run] {
    run = [exportOptions]() -> int {
      const std::string &guidText = exportOptions->guid;
      Guid guid;
      // The GUID and the output file are both checked before the boot, the only slow step of this
      // command.
      if (!ParseGuid(guidText, guid)) {
        command_line::Refuse(kExitUsage, "--guid " + guidText + ": expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
      }
      OutputFile out;
      out.Check("--out", exportOptions->out);
      PreparedBoard prepared = PrepareBoard(exportOptions->board);
      BootReport report = RunBoard(prepared.board, *prepared.cache, TraceKinds::None());
      const hii::PackageList *found = nullptr;
      size_t matches = 0;
      // The whole list is walked instead of stopping at the first match, since the last match is
      // wanted and the number of matches is reported. `found` points into the report, so the
      // report must stay alive and unchanged until the export is done.
      for (const hii::PackageList &candidate : report.hii.lists) {
        if (SameGuid(candidate.guid, ToEfiGuid(guid))) {
          found = &candidate;  // the newest one published wins
          matches++;
        }
      }
      // This ends before anything is written to the output, and points the user to the command
      // that lists the GUIDs.
      if (found == nullptr) {
        std::cerr << "boardsim: no package list " << guidText << " was published; boardsim hii list names those that were\n";
        return kExitFaults;
      }
      if (matches > 1) {
        std::cerr << "boardsim: " << matches << " package lists carry " << guidText << "; writing the newest\n";
      }
      std::vector<uint8_t> bytes = found->Export();
      // The string is built from the byte range and not from a C string, so zero bytes inside the
      // package list are kept.
      if (!out.Write(std::string(bytes.begin(), bytes.end()))) return kExitFile;
      // The summary is left out when the bytes themselves go to standard output, where it would
      // corrupt them.
      if (!out.toStandardOutput()) {
        std::cout << "wrote " << bytes.size() << " bytes of package list " << GuidText(found->guid) << " to "
                  << exportOptions->out << "\n";
      }
      // The bytes are written even if the boot had faults; the status alone tells that it did.
      return report.faults.empty() ? kExitClean : kExitFaults;
    };
  });
}

}  // namespace boardsim
