/*
 * Writes sweep and matrix runs as JSON and reads such reports back into the same structures. Both
 * writers start from a common head whose "command" value tells the kinds apart, and both readers
 * go through Reading, which checks that value first and turns exceptions into an error text.
 * Writers and readers must agree on key names and on what a missing key or a null means. Totals
 * are written for the report's users but not read back.
 */
#include "run_json.h"

#include <algorithm>

namespace boardsim {
namespace {

using json = nlohmann::ordered_json;

// What every run's report starts with: the command, the board, the images, which board types
// and which part of the work.
json Head(const char *command, const std::string &board, const std::string &images,
          const std::optional<BoardTypeRange> &types, const Shard &shard) {
  json out = {{"command", command}, {"board", board}, {"images", images}};
  // Both keys are optional: no "board_types" means that no range was given, and no "shard" that
  // the run covers the whole work. ReadBoardTypes and ReadShard rely on this.
  if (types) out["board_types"] = {{"first", types->first}, {"last", types->last}};
  if (!shard.whole()) out["shard"] = {{"index", shard.index}, {"count", shard.count}};
  return out;
}

// Covers one board's sweep; the overload that takes a SweepRun puts these under "sweeps" and adds
// the totals.
json SweepJson(const BoardSweep &sweep) {
  const SweepResult &result = sweep.result;
  json out = json::object();
  if (sweep.boardType) out["board_type"] = *sweep.boardType;
  out["calls_swept"] = result.calls.size();
  out["checked"] = result.Checked();
  out["faults"] = result.findings.size();
  json calls = json::array();
  for (const SweptCall &call : result.calls) {
    // Counts the findings that belong to this call by index. Number 0 marks a finding tied to no
    // swept call, whose index means nothing, so it must not be counted towards a call that happens
    // to have the same index.
    size_t faults = size_t(std::count_if(result.findings.begin(), result.findings.end(), [&](const SweepFinding &f) {
      return f.call.number != 0 && f.call.index == call.index;
    }));
    calls.push_back({{"index", call.index},
                     {"service", call.service},
                     {"number", call.number},
                     {"driver", call.driver},
                     {"ordinal", call.ordinal},
                     {"checked", call.checked},
                     {"faults", faults}});
  }
  out["calls"] = calls;
  json findings = json::array();
  for (const SweepFinding &finding : result.findings) {
    // The same findings with number 0 get a null call here, which ReadSweep looks for.
    bool clean = finding.call.number == 0;
    findings.push_back({{"call", clean ? json(nullptr) : json(finding.call.index)},
                        {"service", finding.call.service},
                        {"number", finding.call.number},
                        {"driver", finding.call.driver},
                        {"kind", finding.kind},
                        {"detail", finding.detail}});
  }
  out["findings"] = findings;
  return out;
}

// Reading: every field is looked up with at() and read with get(), which throw on a missing field
// or a wrong type; the readers turn that into their refusal.
std::optional<BoardTypeRange> ReadBoardTypes(const json &report) {
  if (!report.contains("board_types")) return std::nullopt;
  const json &types = report.at("board_types");
  BoardTypeRange range{types.at("first").get<unsigned>(), types.at("last").get<unsigned>()};
  // Board types fit in a byte. Equal ends are a valid range of one type, while 5 to 3 or an end of
  // 256 is refused. The exception ends up as the error text in Reading.
  if (range.first > range.last || range.last > 0xFF) throw std::out_of_range("board_types: not a range within 0-255");
  return range;
}

// A missing key gives the default Shard. Parts count from one, so with a count of 3 the indexes 1
// to 3 pass, and 0 and 4 are refused.
Shard ReadShard(const json &report) {
  if (!report.contains("shard")) return {};
  Shard shard{report.at("shard").at("index").get<unsigned>(), report.at("shard").at("count").get<unsigned>()};
  if (shard.count == 0 || shard.count > Shard::kMostParts || shard.index == 0 || shard.index > shard.count) {
    throw std::out_of_range("shard: not part I of N");
  }
  return shard;
}

// The calls are read first because the findings below are matched against them. The fault count in
// each call entry is skipped, since it follows from the findings.
BoardSweep ReadSweep(const json &in) {
  BoardSweep sweep;
  if (in.contains("board_type")) sweep.boardType = in.at("board_type").get<uint8_t>();
  for (const json &entry : in.at("calls")) {
    SweptCall call;
    call.index = entry.at("index").get<size_t>();
    call.service = entry.at("service").get<std::string>();
    call.number = entry.at("number").get<uint32_t>();
    call.driver = entry.at("driver").get<std::string>();
    call.ordinal = entry.at("ordinal").get<uint32_t>();
    call.checked = entry.at("checked").get<bool>();
    sweep.result.calls.push_back(std::move(call));
  }
  for (const json &entry : in.at("findings")) {
    SweepFinding finding;
    // A null call leaves the index at its default; the number 0 read below is what keeps marking
    // the finding as tied to no call.
    if (!entry.at("call").is_null()) finding.call.index = entry.at("call").get<size_t>();
    finding.call.service = entry.at("service").get<std::string>();
    finding.call.number = entry.at("number").get<uint32_t>();
    finding.call.driver = entry.at("driver").get<std::string>();
    finding.kind = entry.at("kind").get<std::string>();
    finding.detail = entry.at("detail").get<std::string>();
    if (!entry.at("call").is_null()) {
      // The rest of the call as the calls list gives it.
      for (const SweptCall &call : sweep.result.calls) {
        // A finding's entry lacks the ordinal and the checked flag, so the matching call replaces
        // the whole struct. If no call has that index, the fields read above stay as they are.
        if (call.index == finding.call.index) finding.call = call;
      }
    }
    sweep.result.findings.push_back(std::move(finding));
  }
  return sweep;
}

// Runs read only after the command matches, so a report of another kind gets a plain message and
// not a complaint about some missing field. Library exceptions and the range errors thrown above
// both derive from std::exception and are caught here.
template <typename Read> bool Reading(const json &report, const char *command, std::string &error, Read read) {
  if (ReportCommand(report) != command) {
    error = std::string("not a report of boardsim ") + command;
    return false;
  }
  try {
    read();
    return true;
  } catch (const std::exception &wrong) {
    error = std::string("not a report of boardsim ") + command + " as it writes them: " + wrong.what();
    return false;
  }
}

}  // namespace

// The number of checked calls is summed over the sweeps here, while the other totals come from the
// run itself.
json SweepJson(const SweepRun &run) {
  json out = Head("sweep", run.board, run.images, run.boardTypes, run.shard);
  size_t checked = 0;
  for (const BoardSweep &sweep : run.sweeps) checked += sweep.result.Checked();
  out["calls_swept"] = run.Calls();
  out["checked"] = checked;
  out["faults"] = run.Findings();
  out["boots"] = run.Boots();
  json sweeps = json::array();
  for (const BoardSweep &sweep : run.sweeps) sweeps.push_back(SweepJson(sweep));
  out["sweeps"] = sweeps;
  return out;
}

// Each row stands for one boot, so the row count is also the number of boots.
json MatrixJson(const MatrixRun &run) {
  json out = Head("matrix", run.board, run.images, run.boardTypes, run.shard);
  out["boots"] = run.rows.size();
  out["faults"] = run.Faults();
  json rows = json::array();
  for (const MatrixRow &row : run.rows) {
    // A channel or socket count of 0 means that none is known and becomes null; ReadMatrixJson
    // turns null back into 0.
    rows.push_back({{"board_type", row.boardType},
                    {"console", row.consoleUart},
                    {"sata_page", row.sataPage},
                    {"modem_probe", row.modemProbe},
                    {"gpio_setup", row.pinDirection},
                    {"channels_per_socket", row.channelsPerSocket ? json(row.channelsPerSocket) : json(nullptr)},
                    {"sockets", row.sockets ? json(row.sockets) : json(nullptr)},
                    {"faults", row.faults}});
  }
  out["rows"] = rows;
  return out;
}

// Gives an empty string for anything that is not an object with a text command. The tests run in
// this order so that at() and get() cannot throw, which matters because Reading calls this outside
// its try block.
std::string ReportCommand(const json &report) {
  if (!report.is_object() || !report.contains("command") || !report.at("command").is_string()) return "";
  return report.at("command").get<std::string>();
}

// Everything is read into a local run that is moved out at the very end, so a failure halfway
// leaves the caller's run untouched.
bool ReadSweepJson(const json &report, SweepRun &run, std::string &error) {
  return Reading(report, "sweep", error, [&] {
    SweepRun read;
    read.board = report.at("board").get<std::string>();
    read.images = report.at("images").get<std::string>();
    read.boardTypes = ReadBoardTypes(report);
    read.shard = ReadShard(report);
    for (const json &sweep : report.at("sweeps")) read.sweeps.push_back(ReadSweep(sweep));
    run = std::move(read);
  });
}

// Works as ReadSweepJson does, and also assigns the result only once every row has been read.
bool ReadMatrixJson(const json &report, MatrixRun &run, std::string &error) {
  return Reading(report, "matrix", error, [&] {
    MatrixRun read;
    read.board = report.at("board").get<std::string>();
    read.images = report.at("images").get<std::string>();
    // A matrix run has to hold a range, so a report without one falls back to the default
    // BoardTypeRange.
    read.boardTypes = ReadBoardTypes(report).value_or(BoardTypeRange{});
    read.shard = ReadShard(report);
    for (const json &entry : report.at("rows")) {
      MatrixRow row;
      row.boardType = entry.at("board_type").get<uint8_t>();
      row.consoleUart = entry.at("console").get<std::string>();
      row.sataPage = entry.at("sata_page").get<std::string>();
      row.modemProbe = entry.at("modem_probe").get<std::string>();
      row.pinDirection = entry.at("gpio_setup").get<std::string>();
      row.channelsPerSocket = entry.at("channels_per_socket").is_null() ? 0 : entry.at("channels_per_socket").get<int>();
      row.sockets = entry.at("sockets").is_null() ? 0 : entry.at("sockets").get<int>();
      row.faults = entry.at("faults").get<size_t>();
      read.rows.push_back(std::move(row));
    }
    run = std::move(read);
  });
}

}  // namespace boardsim
