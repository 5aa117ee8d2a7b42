// boardsim boot, matrix, sel and sweep.
#include "commands.h"

#include <chrono>
#include <iostream>

#include "board/fail_option.h"
#include "board_options.h"
#include "coverage_option.h"
#include "boot/board_matrix.h"
#include "boot/boot_session.h"
#include "boot/fault_sweep.h"
#include "boot/injected_failures.h"
#include "boot/shard.h"
#include "debugger_option.h"
#include "report/count_text.h"
#include "report/human_report.h"
#include "report/json_report.h"
#include "report/matrix_table.h"
#include "report/run_json.h"
#include "report/sel_listing.h"
#include "report/sweep_table.h"
#include "report/timeline_json.h"

namespace boardsim {
namespace {

using command_line::Refuse;

// The steady clock keeps the figure right if the system time is changed during a run. Callers cast
// the result to int, so 1234.9 is printed as 1234 ms.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// --board-types and --shard, as the matrix and the sweep take them.
struct FleetOptions {
  // CLI11 writes the parsed text straight into these strings, so the object must stay at one
  // address until parsing is over; the commands hold it in a shared Options for that.
  std::string boardTypes;
  std::string shard;
  void AddTo(CLI::App &command, const std::string &boardTypesHelp) {
    command.add_option("--board-types", boardTypes, boardTypesHelp)->type_name("N-M");
    command
        .add_option("--shard", shard,
                    "run only part I of N of the work (1/4 ... 4/4), for one machine of a fleet; boardsim merge "
                    "joins the parts' --report files")
        ->type_name("I/N");
  }
  // Without the option this is the default BoardTypeRange, which the matrix uses as it stands. The
  // sweep tests boardTypes for being empty first, because there no range means one sweep without a
  // board type rather than a sweep over the default range.
  BoardTypeRange Types() const {
    BoardTypeRange range;
    if (!boardTypes.empty() && !ParseBoardTypeRange(boardTypes, range)) {
      Refuse(kExitUsage, "--board-types takes N or N-M within 0-255, not '" + boardTypes + "'");
    }
    return range;
  }
  // Without the option the default Shard goes to the run. The text is parsed when the command
  // runs, before the board is prepared, so a bad value costs no boot.
  Shard Part() const {
    Shard part;
    std::string error;
    if (!shard.empty() && !ParseShard(shard, part, error)) Refuse(kExitUsage, "--shard " + error);
    return part;
  }
};

}  // namespace

// Parsing boots nothing: the callback only stores a closure in `run`, and the boot happens when
// that closure is called. The closure copies the shared pointer, which keeps the Options alive
// after this function returns, while `run` is held by reference and must outlive the parsing of
// `app`.
void AddBootCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    ReportOption report;
    CoverageOption coverage;
    std::string timeline;
    std::vector<std::string> traces, failures;
    CLI::Option *timelineOption = nullptr;
    DebuggerOption gdb;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "boot", "Boot a board: every driver in the board's order, setup, ReadyToBoot, unloads and resets; print the report");
  options->board.AddTo(*command);
  options->report.AddTo(*command, "also write the JSON report to FILE");
  options->coverage.AddTo(*command, "boot");
  // The option itself is kept because its count tells a missing --timeline from one given with an
  // empty value, which the string alone cannot.
  options->timelineOption =
      command
          ->add_option("--timeline", options->timeline,
                       "also write the boot's timeline to FILE: every call into a driver and every service call with "
                       "its time, as Chrome trace-event JSON for Perfetto or chrome://tracing; - for standard output")
          ->type_name("FILE");
  // A vector option would otherwise take several words after the flag. With one value per use and
  // TakeAll, "--trace mmio --trace bs,bmc" gives two strings, "mmio" and "bs,bmc", and each is
  // split later by the parser.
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
  options->gdb.AddTo(*command);
  command->callback([options, &run] {
    run = [options]() -> int {
      // The checks of option values come first, so that a typing mistake is refused before the
      // board is prepared and before anyone is asked to connect a debugger.
      options->gdb.Check();
      // Every --trace value is parsed into this one selection. It decides what the text report
      // shows, while `record` below decides what the boot keeps, which can be more.
      TraceSelection trace;
      for (const std::string &value : options->traces) {
        std::string error;
        if (!ParseTraceSelection(value, trace, error)) Refuse(kExitUsage, "--trace " + value + ": " + error);
      }
      // These rules wait in a plan of their own because the board's [fail] table is not available
      // until PrepareBoard has run.
      FailPlan extraFailures;
      for (const std::string &value : options->failures) {
        std::string error;
        if (!ParseFailureRule(value, extraFailures, error)) Refuse(kExitUsage, "--fail " + value + ": " + error);
      }
      OutputFile report = options->report.Check();
      OutputFile timeline;
      if (options->timelineOption->count() > 0) timeline.Check("--timeline", options->timeline);
      // Two JSON documents on one stream could not be told apart by a reader, so the pair is
      // refused before the boot.
      if (report.toStandardOutput() && timeline.toStandardOutput()) {
        Refuse(kExitUsage, "--report - and --timeline - would both go to standard output: name a file for one");
      }
      PreparedBoard prepared = PrepareBoard(options->board);
      // Recording has to be on before RunBoard, or the code run until then would be missing from
      // the tracefile. The pointer is null without --coverage, and the object must live past the
      // boot because its destructor takes the recorder off the processor.
      std::unique_ptr<CoverageRecording> coverage = options->coverage.Start(prepared);
      BoardConfig &board = prepared.board;
      // Indexing the table creates an entry for a service the board did not list. With --fail
      // AllocatePool:3 on a board without failures, board.fail is no longer empty, so the next
      // step turns on the recording of service calls. The merge must therefore come before it.
      for (const auto &[service, calls] : extraFailures) MergeFailCalls(board.fail[service], calls);

      // Service calls are recorded whenever failures are injected, to tell which of them fired,
      // and for the timeline, which shows them.
      TraceKinds record{trace.mmio, trace.services || !board.fail.empty() || timeline.named(), trace.pool, trace.bmc,
                        timeline.named()};
      // With --gdb this blocks until a debugger has connected, so it stands directly before the
      // boot it is to follow.
      options->gdb.Attach(prepared);
      BootReport result = RunBoard(board, *prepared.cache, record);
      // The debugger is told the outcome of the boot alone. The command can still end with another
      // status, when a file cannot be written or an injected failure never fired.
      options->gdb.End(result.faults.empty() ? kExitClean : kExitFaults);
      // Both notes go into the result before it is printed or written, and the checks for unfired
      // failures and answers further down read the same result.
      NoteInjectedFailures(board.fail, result);
      NoteBmcAnswers(board.bmc, result);
      // The text report gives way when either JSON document goes to standard output, so that the
      // stream holds nothing but JSON.
      if (!report.toStandardOutput() && !timeline.toStandardOutput()) std::cout << HumanReport(result, trace);
      // The first file that cannot be written ends the command with kExitFile, which skips the
      // remaining files and the warnings below.
      if (report.named() && !report.Write(JsonReportText(result))) return kExitFile;
      if (timeline.named() && !timeline.Write(JsonText(TimelineJson(result)))) return kExitFile;
      if (coverage && !coverage->Write()) return kExitFile;
      // A failure that never fired means the boot did not test what was asked. If AllocatePool:3
      // is given and the boot calls it twice, the user gets this message rather than a result that
      // looks like a pass.
      std::vector<std::string> unfired = UnfiredFailures(result);
      for (const std::string &failure : unfired) {
        std::cerr << "boardsim: the failure of " << failure << " never fired: the call number is beyond what "
                  << "the boot makes; see --trace bs for the calls it makes\n";
      }
      std::vector<std::string> unanswered = UnfiredBmcAnswers(result);
      for (const std::string &answer : unanswered) {
        std::cerr << "boardsim: the [[bmc.answer]] for " << answer << " never fired: the request number is beyond "
                  << "what the boot asks the BMC; see --trace bmc for the requests it makes\n";
      }
      // This outranks the fault status: a boot with faults and one unfired failure ends with
      // kExitUsage. The reports have been written by then.
      if (!unfired.empty() || !unanswered.empty()) return kExitUsage;
      return result.faults.empty() ? kExitClean : kExitFaults;
    };
  });
}

void AddMatrixCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    FleetOptions fleet;
    ReportOption report;
    CoverageOption coverage;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "matrix", "Boot the board once for every board type in a range and tabulate what each driver did");
  options->board.AddTo(*command);
  options->fleet.AddTo(*command, "board types to boot: N or N-M within 0-255, decimal or 0x hex (default 0-255)");
  options->report.AddTo(*command, "also write the matrix as JSON to FILE");
  options->coverage.AddTo(*command, "matrix");
  command->callback([options, &run] {
    run = [options]() -> int {
      MatrixRun matrix;
      // Both fleet options are parsed here, ahead of the board, so a bad range or part is refused
      // before the costly work.
      matrix.boardTypes = options->fleet.Types();
      matrix.shard = options->fleet.Part();
      OutputFile report = options->report.Check();
      PreparedBoard prepared = PrepareBoard(options->board);
      std::unique_ptr<CoverageRecording> coverage = options->coverage.Start(prepared);
      matrix.board = prepared.board.name;
      matrix.images = ImageKindName(prepared.board.boot.images);
      // The clock starts after the board is prepared, so the printed time covers the boots and not
      // the preparation.
      auto start = std::chrono::steady_clock::now();
      {
        // The inner scope ends the progress display before the table is printed. The callback is
        // passed with std::ref so that the run reports to this object and not to a copy of it.
        Progress progress("board matrix");
        matrix.rows = RunBoardMatrix(prepared.board, *prepared.cache, matrix.boardTypes, matrix.shard,
                                     std::ref(progress));
      }
      if (!report.toStandardOutput()) {
        std::cout << MatrixRunText(matrix) << "\n"
                  << Count(matrix.rows.size(), "boot", "boots") << " in " << int(MillisecondsSince(start)) << " ms\n";
      }
      if (report.named() && !report.Write(JsonText(MatrixJson(matrix)))) return kExitFile;
      if (coverage && !coverage->Write()) return kExitFile;
      // The table and the files are complete even when drivers faulted; the faults show only in
      // the exit status.
      return matrix.Faults() == 0 ? kExitClean : kExitFaults;
    };
  });
}

void AddSelCommand(CLI::App &app, Run &run) {
  struct Options {
    BoardOptions board;
    bool json = false;
    DebuggerOption gdb;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "sel", "Boot the board and list the BMC event log it left: record number, time, severity, text");
  options->board.AddTo(*command);
  command->add_flag("--json", options->json, "the records as a JSON array (number, time, severity, text)");
  options->gdb.AddTo(*command);
  command->callback([options, &run] {
    run = [options]() -> int {
      options->gdb.Check();
      PreparedBoard prepared = PrepareBoard(options->board);
      options->gdb.Attach(prepared);
      // The listing needs the BMC state in the report and none of the traces, so no trace kind is
      // recorded.
      BootReport report = RunBoard(prepared.board, *prepared.cache, TraceKinds::None());
      options->gdb.End(report.faults.empty() ? kExitClean : kExitFaults);
      // JSON is chosen before the log is tested for being empty, so a script gets JSON output in
      // that case too and not the sentence meant for people.
      if (options->json) {
        std::cout << JsonText(SelJson(report.bmc));
      } else if (report.bmc.eventLog.empty()) {
        // An empty log on a board without a BMC is explained, since the two cases would otherwise
        // look alike.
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
    FleetOptions fleet;
    ReportOption report;
    CoverageOption coverage;
    bool detail = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "sweep",
      "Boot the board once cleanly, then once for every service call it made with that call failing; report what "
      "went wrong");
  options->board.AddTo(*command);
  options->report.AddTo(*command, "also write the sweep as JSON to FILE");
  // `sweep --report` was once the flag that --detail is now: given without a file, it says so.
  options->report.option->expected(0, 1);
  // This text belongs to the refusal of a --report without a file. The option accepts zero values
  // so that the command can give this hint itself instead of leaving it to the parser.
  options->report.formerly = "; the list of every call and fault that sweep --report once gave is --detail";
  options->coverage.AddTo(*command, "sweep");
  command->add_flag("--detail", options->detail, "also list every call swept and every fault found");
  options->fleet.AddTo(*command,
                       "sweep the board once for every board type in this range: N or N-M within 0-255, decimal or "
                       "0x hex");
  command->callback([options, &run] {
    run = [options]() -> int {
      SweepRun sweep;
      // The range stays unset when --board-types is missing, and that choice selects the single
      // sweep further down.
      if (!options->fleet.boardTypes.empty()) sweep.boardTypes = options->fleet.Types();
      sweep.shard = options->fleet.Part();
      OutputFile report = options->report.Check();
      PreparedBoard prepared = PrepareBoard(options->board);
      std::unique_ptr<CoverageRecording> coverage = options->coverage.Start(prepared);
      sweep.board = prepared.board.name;
      sweep.images = ImageKindName(prepared.board.boot.images);
      auto start = std::chrono::steady_clock::now();
      // With a range, the work and its progress are counted by board type and the shard goes to
      // the run over the types. Without one, the shard goes to the single sweep, whose result is
      // stored with nullopt as its type, so the printing and JSON code handles one list in both
      // cases.
      if (sweep.boardTypes) {
        Progress progress("fault sweep by board type", "board types");
        sweep.sweeps = RunSweepByBoardType(prepared.board, *prepared.cache, *sweep.boardTypes, sweep.shard,
                                           std::ref(progress));
      } else {
        Progress progress("fault sweep");
        sweep.sweeps.push_back({std::nullopt, RunFaultSweep(prepared.board, *prepared.cache, DriverFaultExpectations(),
                                                            std::ref(progress), sweep.shard)});
      }
      if (!report.toStandardOutput()) {
        std::cout << SweepRunText(sweep, options->detail) << "\n"
                  << Count(sweep.Boots(), "boot", "boots") << " in " << int(MillisecondsSince(start)) << " ms\n";
      }
      if (report.named() && !report.Write(JsonText(SweepJson(sweep)))) return kExitFile;
      if (coverage && !coverage->Write()) return kExitFile;
      // Findings decide the status, not the number of calls that were made to fail.
      return sweep.Findings() == 0 ? kExitClean : kExitFaults;
    };
  });
}

}  // namespace boardsim
