#include "commands.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include "board/board_reader.h"
#include "board/fail_option.h"
#include "boot/board_matrix.h"
#include "boot/boot_session.h"
#include "boot/fault_sweep.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "report/matrix_table.h"
#include "report/sel_listing.h"
#include "report/sweep_table.h"
#include "arguments.h"

namespace boardsim {

int BootCommand(const std::vector<std::string> &args) {
  Arguments arguments;
  if (!ParseArguments(args, {"--report", "--trace", "--fail"}, arguments)) return 2;
  TraceSelection trace;
  for (const std::string &value : arguments.options["--trace"]) {
    std::string error;
    if (!ParseTraceSelection(value, trace, error)) {
      std::cerr << "boardsim: " << error << "\n";
      return 2;
    }
  }
  FailPlan extraFailures;
  for (const std::string &value : arguments.options["--fail"]) {
    std::string error;
    if (!ParseFailureRule(value, extraFailures, error)) {
      std::cerr << "boardsim: --fail " << value << ": " << error << "\n";
      return 2;
    }
  }
  std::string reportPath = arguments.Value("--report");
  BoardConfig board;
  if (!LoadBoard(arguments.boardPath, board)) return 2;
  for (const auto &[service, calls] : extraFailures) MergeFailCalls(board.fail[service], calls);

  ImageCache cache(ImageCache::DefaultDirectory(board.boot.images), board.boot.images);
  TraceKinds record{trace.mmio, trace.services, trace.pool, trace.bmc};
  BootReport report = RunBoard(board, cache, record);
  std::cout << HumanReport(report, trace);
  if (!reportPath.empty()) {
    std::ofstream file(reportPath);
    file << JsonReportText(report);
    if (!file) {
      std::cerr << "boardsim: cannot write " << reportPath << "\n";
      return 2;
    }
  }
  return 0;
}

// "N" or "N-M", decimal or 0x hex, within 0..255.
static bool ParseBoardTypeRange(const std::string &text, unsigned &first, unsigned &last) {
  auto number = [](const std::string &part, unsigned &value) {
    if (part.empty()) return false;
    size_t used = 0;
    try {
      unsigned long parsed = std::stoul(part, &used, 0);
      value = unsigned(parsed);
      return used == part.size() && parsed <= 0xFF;
    } catch (...) {
      return false;
    }
  };
  size_t dash = text.find('-');
  if (dash == std::string::npos) return number(text, first) && number(text, last);
  return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last) && first <= last;
}

int MatrixCommand(const std::vector<std::string> &args) {
  Arguments arguments;
  if (!ParseArguments(args, {"--board-types"}, arguments)) return 2;
  unsigned first = 0, last = 0xFF;
  if (arguments.Has("--board-types") && !ParseBoardTypeRange(arguments.Value("--board-types"), first, last)) {
    std::cerr << "boardsim: --board-types takes N or N-M within 0-255, not '" << arguments.Value("--board-types")
              << "'\n";
    return 2;
  }
  BoardConfig board;
  if (!LoadBoard(arguments.boardPath, board)) return 2;
  ImageCache cache(ImageCache::DefaultDirectory());
  auto start = std::chrono::steady_clock::now();
  std::vector<MatrixRow> rows = RunBoardMatrix(board, cache, first, last);
  auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cout << "Board matrix of \"" << board.name << "\" (socket count left to the board type)\n\n"
            << MatrixTable(rows) << "\n" << rows.size() << " boots in " << int(elapsed) << " ms\n";
  return 0;
}

int SelCommand(const std::vector<std::string> &args) {
  Arguments arguments;
  if (!ParseArguments(args, {}, arguments)) return 2;
  BoardConfig board;
  if (!LoadBoard(arguments.boardPath, board)) return 2;
  ImageCache cache(ImageCache::DefaultDirectory());
  BootReport report = RunBoard(board, cache, TraceKinds::None());
  std::cout << SelListing(report.bmc);
  return 0;
}

int SweepCommand(const std::vector<std::string> &args) {
  std::string boardPath;
  bool detail = false;
  for (const std::string &arg : args) {
    if (arg == "--report") {
      detail = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "boardsim: unknown option " << arg << "\n";
      return 2;
    } else if (boardPath.empty()) {
      boardPath = arg;
    } else {
      std::cerr << "boardsim: more than one board file given\n";
      return 2;
    }
  }
  BoardConfig board;
  if (!LoadBoard(boardPath, board)) return 2;
  ImageCache cache(ImageCache::DefaultDirectory());
  auto start = std::chrono::steady_clock::now();
  SweepResult result = RunFaultSweep(board, cache);
  auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cout << "Fault sweep of \"" << board.name << "\"\n\n"
            << SweepSummary(result, detail) << "\n" << result.calls.size() + 1 << " boots in " << int(elapsed)
            << " ms\n";
  return result.findings.empty() ? 0 : 1;
}

}  // namespace boardsim
