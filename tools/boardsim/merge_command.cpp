// boardsim merge: the parts of a sweep or a matrix, run on several machines with --shard, joined
// into the report one machine would have written.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "board_options.h"
#include "boot/shard_merge.h"
#include "commands.h"
#include "report/count_text.h"
#include "report/json_report.h"
#include "report/matrix_table.h"
#include "report/run_json.h"
#include "report/sweep_table.h"

namespace boardsim {
namespace {

using command_line::Refuse;
using json = nlohmann::ordered_json;

// Loads one part, or ends the command with a message that names the path. The parser is told not
// to throw, so bad JSON comes back as a discarded value.
json ReadReport(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(kExitFile, path + ": cannot read: " + std::strerror(errno));
  json report = json::parse(in, nullptr, false);
  // A read that broke off also leaves JSON that does not parse, so the stream is tested first;
  // otherwise a disk error would be reported as a wrong file.
  if (in.bad()) Refuse(kExitFile, path + ": cannot read: " + std::strerror(errno));
  if (report.is_discarded()) Refuse(kExitUsage, path + ": not JSON: give the --report files of sweep or matrix");
  return report;
}

// Reads every part as `Run` and joins them.
template <typename Run, typename Read, typename Merge>
Run Join(const std::vector<std::string> &paths, const std::vector<json> &reports, Read read, Merge merge) {
  std::vector<ShardFile<Run>> parts;
  for (size_t i = 0; i < paths.size(); i++) {
    // The path travels with the parsed run, so the merge has it at hand for each part.
    ShardFile<Run> part{paths[i], {}};
    std::string error;
    if (!read(reports[i], part.run, error)) Refuse(kExitUsage, paths[i] + ": " + error);
    parts.push_back(std::move(part));
  }
  Run whole;
  std::string error;
  // The parts are converted first and merged together, because the merge judges them as a set. Its
  // message stands alone, without a path in front.
  if (!merge(parts, whole, error)) Refuse(kExitUsage, error);
  return whole;
}

}  // namespace

void AddMergeCommand(CLI::App &app, Run &run) {
  struct Options {
    std::vector<std::string> parts;
    ReportOption report;
    bool detail = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App *command = app.add_subcommand(
      "merge",
      "Join the JSON reports of every part of a sweep or a matrix run with --shard into the report one machine would "
      "have written, and print it");
  command->add_option("PART.json", options->parts, "the --report files of the parts, one per part, in any order")
      ->type_name("")
      ->required();
  options->report.AddTo(*command, "also write the joined JSON report to FILE");
  command->add_flag("--detail", options->detail, "sweep: also list every call swept and every fault found");
  command->callback([options, &run] {
    run = [options]() -> int {
      OutputFile report = options->report.Check();
      std::vector<json> reports;
      // All parts are read before any is compared, so an unreadable file is refused ahead of a
      // mismatch. The option is required, so front() below has an element.
      for (const std::string &path : options->parts) reports.push_back(ReadReport(path));
      std::string kind = ReportCommand(reports.front());
      // The loop starts at the first report although `kind` came from it, since that one may be
      // neither a sweep nor a matrix. Given a sweep and then a matrix, the second path is refused
      // as not a report of sweep.
      for (size_t i = 0; i < reports.size(); i++) {
        if (ReportCommand(reports[i]) != kind || (kind != "sweep" && kind != "matrix")) {
          Refuse(kExitUsage, options->parts[i] + ": is not a report of " + (kind.empty() ? "sweep or matrix" : kind) +
                                 ": a merge joins the parts of one sweep or one matrix");
        }
      }
      std::string text, joined;
      bool faults;
      size_t boots;
      // The kind is known to be sweep or matrix here, so the else branch can only be a matrix.
      // Both branches fill the same four values, which lets the output below ignore the type.
      if (kind == "sweep") {
        SweepRun whole = Join<SweepRun>(options->parts, reports, ReadSweepJson, MergeSweepShards);
        text = SweepRunText(whole, options->detail);
        joined = JsonText(SweepJson(whole));
        faults = whole.Findings() > 0;
        boots = whole.Boots();
      } else {
        MatrixRun whole = Join<MatrixRun>(options->parts, reports, ReadMatrixJson, MergeMatrixShards);
        text = MatrixRunText(whole);
        joined = JsonText(MatrixJson(whole));
        faults = whole.Faults() > 0;
        boots = whole.rows.size();
      }
      if (!report.toStandardOutput()) {
        std::cout << text << "\n"
                  << Count(boots, "boot", "boots") << ", joined from " << Count(reports.size(), "part", "parts")
                  << "\n";
      }
      // The exit status is that of the joined run, so faults found in a single part make the merge
      // end with kExitFaults too.
      if (report.named() && !report.Write(joined)) return kExitFile;
      return faults ? kExitFaults : kExitClean;
    };
  });
}

}  // namespace boardsim
