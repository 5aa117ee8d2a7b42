// boardsim boot, matrix, sel and sweep.
#include "commands.h"

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "board/fail_option.h"
#include "boot/board_matrix.h"
#include "boot/boot_session.h"
#include "boot/fault_sweep.h"
#include "boot/injected_failures.h"
#include "command_line.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "report/matrix_table.h"
#include "report/sel_listing.h"
#include "report/sweep_table.h"

namespace boardsim {
namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// "N" or "N-M", decimal or 0x hex, within 0..255.
bool ParseBoardTypeRange(const std::string &text, unsigned &first, unsigned &last) {
  auto number = [](const std::string &part, unsigned &value) {
    if (part.empty() || part[0] == '-' || part[0] == '+') return false;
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

}  // namespace

void AddBootCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    std::string report;
    std::vector<std::string> traces, failures;
    CLI::Option *reportOption = nullptr;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "boot", "Boot a board: every driver in the board's order, setup, ReadyToBoot, unloads and resets; print the report");
  options->board.AddTo(*command);
  options->reportOption = command->add_option("--report", options->report, "also write the JSON report to FILE; - writes it alone to standard output")
      ->type_name("FILE");
  command
      ->add_option("--trace", options->traces,
                   "add the trace of these kinds to the report: mmio, bs (service calls), bmc, pool, all; "
                   "comma-separated, may be repeated")
      ->type_name("KINDS")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      ->add_option("--fail", options->failures,
                   "make these calls of a service fail, on top of the board's [fail] table, e.g. AllocatePool:3 or "
                   "LocateHandleBuffer:1,2; may be repeated")
      ->type_name("NAME:N[,N...]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->callback([options, &run] {
    run = [options]() -> int {
      TraceSelection trace;
      for (const std::string &value : options->traces) {
        std::string error;
        if (!ParseTraceSelection(value, trace, error)) {
          std::cerr << "boardsim: --trace " << value << ": " << error << "\n";
          return kExitUsage;
        }
      }
      FailPlan extraFailures;
      for (const std::string &value : options->failures) {
        std::string error;
        if (!ParseFailureRule(value, extraFailures, error)) {
          std::cerr << "boardsim: --fail " << value << ": " << error << "\n";
          return kExitUsage;
        }
      }
      OutputFile report;
      if (options->reportOption->count() > 0) report.Check("--report", options->report);
      PreparedBoard prepared = PrepareBoard(options->board);
      BoardConfig &board = prepared.board;
      for (const auto &[service, calls] : extraFailures) MergeFailCalls(board.fail[service], calls);

      // Service calls are recorded whenever failures are injected, to tell which of them fired.
      TraceKinds record{trace.mmio, trace.services || !board.fail.empty(), trace.pool, trace.bmc};
      BootReport result = RunBoard(board, *prepared.cache, record);
      NoteInjectedFailures(board.fail, result);
      if (!report.toStandardOutput()) std::cout << HumanReport(result, trace);
      if (report.named() && !report.Write(JsonReportText(result))) return kExitFile;
      std::vector<std::string> unfired = UnfiredFailures(result);
      if (!unfired.empty()) {
        for (const std::string &failure : unfired) {
          std::cerr << "boardsim: the failure of " << failure << " never fired: the call number is beyond what "
                    << "the boot makes; see --trace bs for the calls it makes\n";
        }
        return kExitUsage;
      }
      return result.faults.empty() ? kExitClean : kExitFaults;
    };
  });
}

void AddMatrixCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    std::string boardTypes;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "matrix", "Boot the board once for every board type in a range and tabulate what each driver did");
  options->board.AddTo(*command);
  command->add_option("--board-types", options->boardTypes, "board types to boot: N or N-M within 0-255, decimal or 0x hex (default 0-255)")
      ->type_name("N-M");
  command->callback([options, &run] {
    run = [options]() -> int {
      unsigned first = 0, last = 0xFF;
      if (!options->boardTypes.empty() && !ParseBoardTypeRange(options->boardTypes, first, last)) {
        std::cerr << "boardsim: --board-types takes N or N-M within 0-255, not '" << options->boardTypes << "'\n";
        return kExitUsage;
      }
      PreparedBoard prepared = PrepareBoard(options->board);
      auto start = std::chrono::steady_clock::now();
      std::vector<MatrixRow> rows;
      {
        Progress progress("board matrix");
        rows = RunBoardMatrix(prepared.board, *prepared.cache, first, last, std::ref(progress));
      }
      std::cout << "Board matrix of \"" << prepared.board.name << "\" (socket count left to the board type)\n\n"
                << MatrixTable(rows) << "\n"
                << Count(rows.size(), "boot", "boots") << " in " << int(MillisecondsSince(start)) << " ms\n";
      for (const MatrixRow &row : rows) {
        if (row.faults > 0) return kExitFaults;
      }
      return kExitClean;
    };
  });
}

void AddSelCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "sel", "Boot the board and list the BMC event log it left: record number, time, severity, text");
  options->board.AddTo(*command);
  command->add_flag("--json", options->json, "the records as a JSON array (number, time, severity, text)");
  command->callback([options, &run] {
    run = [options]() -> int {
      PreparedBoard prepared = PrepareBoard(options->board);
      BootReport report = RunBoard(prepared.board, *prepared.cache, TraceKinds::None());
      if (options->json) {
        std::cout << SelJson(report.bmc).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
      } else if (report.bmc.eventLog.empty()) {
        std::cout << "The BMC event log has no entries"
                  << (prepared.board.bmc.present ? "" : " (the board has no BMC: [bmc] present = false)") << ".\n";
      } else {
        std::cout << SelListing(report.bmc);
      }
      return report.faults.empty() ? kExitClean : kExitFaults;
    };
  });
}

void AddSweepCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    bool detail = false;
    std::string boardTypes;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "sweep",
      "Boot the board once cleanly, then once for every service call it made with that call failing; report what "
      "went wrong");
  options->board.AddTo(*command);
  command->add_flag("--report", options->detail, "also list every call swept and every fault found");
  command
      ->add_option("--board-types", options->boardTypes,
                   "sweep the board once for every board type in this range: N or N-M within 0-255, decimal or 0x hex")
      ->type_name("N-M");
  command->callback([options, &run] {
    run = [options]() -> int {
      unsigned first = 0, last = 0;
      bool byType = !options->boardTypes.empty();
      if (byType && !ParseBoardTypeRange(options->boardTypes, first, last)) {
        std::cerr << "boardsim: --board-types takes N or N-M within 0-255, not '" << options->boardTypes << "'\n";
        return kExitUsage;
      }
      PreparedBoard prepared = PrepareBoard(options->board);
      auto start = std::chrono::steady_clock::now();
      if (!byType) {
        SweepResult result;
        {
          Progress progress("fault sweep");
          result = RunFaultSweep(prepared.board, *prepared.cache, DriverFaultExpectations(), std::ref(progress));
        }
        std::cout << "Fault sweep of \"" << prepared.board.name << "\"\n\n"
                  << SweepSummary(result, options->detail) << "\n"
                  << Count(result.calls.size() + 1, "boot", "boots") << " in " << int(MillisecondsSince(start))
                  << " ms\n";
        return result.findings.empty() ? kExitClean : kExitFaults;
      }

      // One sweep per board type, as the matrix boots them: the recorded socket count and hint
      // are cleared, so the board type decides.
      BoardConfig variant = prepared.board;
      variant.platform.socket_count = 0;
      variant.platform.socket_hint = 0;
      size_t boots = 0, calls = 0, faults = 0;
      std::ostringstream table, faulted;
      table << "  type   calls  faults\n";
      {
        Progress progress("fault sweep by board type");
        for (unsigned type = first; type <= last; type++) {
          variant.platform.board_type_word = type;
          SweepResult result = RunFaultSweep(variant, *prepared.cache);
          char line[64];
          std::snprintf(line, sizeof(line), "  0x%02X %7zu %7zu\n", type, result.calls.size(), result.findings.size());
          table << line;
          boots += result.calls.size() + 1;
          calls += result.calls.size();
          faults += result.findings.size();
          if (!result.findings.empty() || options->detail) {
            std::snprintf(line, sizeof(line), "Board type 0x%02X: ", type);
            faulted << "\n" << line << SweepSummary(result, options->detail);
          }
          progress(type - first + 1, last - first + 1);
        }
      }
      std::cout << "Fault sweep of \"" << prepared.board.name << "\" on board types 0x" << std::hex << std::uppercase
                << std::setw(2) << std::setfill('0') << first << "-0x" << std::setw(2) << last << std::dec
                << std::setfill(' ') << " (socket count left to the board type)\n\n"
                << table.str() << faulted.str() << "\n"
                << Count(last - first + 1, "board type", "board types") << ": " << Count(calls, "call", "calls")
                << " swept, " << Count(faults, "fault", "faults") << " found\n"
                << Count(boots, "boot", "boots") << " in " << int(MillisecondsSince(start)) << " ms\n";
      return faults == 0 ? kExitClean : kExitFaults;
    };
  });
}

}  // namespace boardsim
