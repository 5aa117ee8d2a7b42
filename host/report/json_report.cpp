/*
 * Builds the JSON boot report as one ordered object and turns JSON values into text. JsonReport
 * fills the object section by section, with helpers for BMC traffic, code frames and hex bytes,
 * and HiiJson for the strings. Keys keep the order in which they are inserted, so the order of the
 * statements is the order in the output. JsonReportText chains the building and the writing, and
 * JsonText serves other reports as well.
 */
#include "json_report.h"

#include <cstdio>

#include "../core/efi_guid.h"
#include "../hii/presentation/page_text.h"
#include "hii_json.h"

namespace boardsim {

// Writes two lowercase digits per byte with no separator, so bytes 0x0a and 0xff give "0aff" and
// no bytes give an empty string. The pair buffer has room for the two digits and the terminator.
static std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string text;
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    text += pair;
  }
  return text;
}

// A frame of a shipped image's code: the innermost function at its place, then those it is
// inlined into.
static nlohmann::ordered_json CodeFrameJson(const CodeFrame &frame) {
  using json = nlohmann::ordered_json;
  // The frame itself and each inlined entry carry the same four keys, so both are filled here.
  auto place = [](json &to, const SourcePlace &from) {
    to["function"] = from.function;
    to["file"] = from.file;
    to["line"] = from.line;
    to["column"] = from.column;
  };
  json out = {{"image", frame.image}, {"offset", frame.offset}};
  // A frame with no known place still gets the four keys, from a default SourcePlace, so a reader
  // need not test for them. The loop below starts at 1 because the first place is already in the
  // frame itself.
  place(out, frame.places.empty() ? SourcePlace{} : frame.places.front());
  json inlined = json::array();
  for (size_t i = 1; i < frame.places.size(); i++) {
    json into = json::object();
    place(into, frame.places[i]);
    inlined.push_back(into);
  }
  out["inlined"] = inlined;
  out["exact"] = frame.exact;
  return out;
}

// Request numbers stay JSON numbers and only the payload becomes hex. Event log records are
// reduced to their text.
static nlohmann::ordered_json BmcJson(const BmcLog &bmc) {
  using json = nlohmann::ordered_json;
  json requests = json::array();
  for (const auto &request : bmc.requests) {
    requests.push_back({{"netfn", request.netfn}, {"lun", request.lun}, {"cmd", request.cmd}, {"data", Hex(request.data)}});
  }
  json eventLog = json::array();
  for (const auto &record : bmc.eventLog) eventLog.push_back(record.text);
  json dimmReport = json::array();
  for (const auto &entry : bmc.dimmReport) {
    dimmReport.push_back(
        {{"width", entry.width}, {"socket", entry.socket}, {"channel", entry.channel}, {"slot", entry.slot}});
  }
  return {{"requests", requests}, {"event_log", eventLog}, {"dimm_report", dimmReport}};
}

nlohmann::ordered_json JsonReport(const BootReport &report) {
  using json = nlohmann::ordered_json;
  json out;
  out["board"] = report.board;
  out["dispatch"] = report.dispatch;
  out["images"] = report.images;
  json drivers = json::array();
  for (const auto &driver : report.drivers) {
    json entry;
    entry["name"] = driver.name;
    // "NOT_BUILT" stands where the status name would, so a reader must expect a value here that is
    // not an EFI status.
    entry["status"] = driver.present ? StatusConstantName(driver.status) : "NOT_BUILT";
    entry["resident"] = driver.resident;
    entry["unloaded"] = driver.unloaded;
    entry["boot"] = driver.boot;
    entry["dependency"] = driver.dependency;
    entry["round"] = driver.round;
    // This is derived from the round: rounds count from one, and 0 means the dispatcher never
    // started the driver.
    entry["dispatched"] = driver.round > 0;
    entry["not_dispatched"] = driver.notDispatched;
    entry["unmet"] = driver.unmet;
    // The key is present only for drivers that ran as guests; its absence tells a reader that
    // nothing was measured.
    if (driver.guest) {
      entry["guest"] = {{"entry_instructions", driver.figures.entryInstructions},
                        {"notify_instructions", driver.figures.notifyInstructions},
                        {"callback_instructions", driver.figures.callbackInstructions},
                        {"stack_bytes", driver.figures.stackBytes}};
    }
    drivers.push_back(entry);
  }
  out["drivers"] = drivers;
  out["console"] = {{"uart", report.consoleUart}, {"text", report.consoleText}};
  // Boot by boot where the boot runner kept them apart; a single boot's text is the whole.
  bool oneBoot = report.drivers.empty() || report.drivers.back().boot == 0;
  // The split by boot is used when there is one. Otherwise the whole text counts as the only boot
  // if the last driver belongs to boot 0 or there are no drivers. After a reset without a split,
  // "boots" is left out, because the text cannot be divided. The emptiness test has to come before
  // back().
  if (!report.consoleBoots.empty()) {
    out["console"]["boots"] = report.consoleBoots;
  } else if (oneBoot) {
    out["console"]["boots"] = json::array({report.consoleText});
  }
  out["bmc"] = BmcJson(report.bmc);
  json registers = json::object();
  for (const auto &[device, values] : report.registers) {
    json table = json::object();
    // Values are written as plain numbers, where the text report prints them in hex.
    for (const auto &[key, value] : values) table[key] = value;
    registers[device] = table;
  }
  out["registers"] = registers;
  json variables = json::array();
  for (const auto &variable : report.variables) {
    variables.push_back({{"name", hii::Utf8(variable.name)},
                         {"guid", GuidText(variable.guid)},
                         {"attributes", variable.attributes},
                         {"data", Hex(variable.data)}});
  }
  out["variables"] = variables;
  json pcds = json::object();
  for (const auto &[name, value] : report.pcds) pcds[name] = value;
  out["pcds"] = pcds;
  out["hii"] = HiiJson(report.hii);
  json live = json::array();
  for (const auto &block : report.pool.live) {
    live.push_back({{"id", block.id}, {"size", block.size}, {"image", block.image}});
  }
  out["pool"] = {{"allocations", report.pool.allocations}, {"live", live}, {"double_frees", report.pool.doubleFrees}};
  json faults = json::array();
  for (const auto &fault : report.faults) {
    json entry = {{"kind", fault.kind}, {"image", fault.image}, {"detail", fault.detail}};
    if (fault.where) entry["where"] = CodeFrameJson(*fault.where);
    // A fault with a known place but no calls gets an empty backtrace, while one with neither has
    // no such key at all.
    if (fault.where || !fault.backtrace.empty()) {
      json backtrace = json::array();
      for (const CodeFrame &frame : fault.backtrace) backtrace.push_back(CodeFrameJson(frame));
      entry["backtrace"] = backtrace;
    }
    faults.push_back(entry);
  }
  out["faults"] = faults;
  json findings = json::array();
  // Findings carry only these three keys, with no place or backtrace.
  for (const auto &finding : report.findings) {
    findings.push_back({{"kind", finding.kind}, {"image", finding.image}, {"detail", finding.detail}});
  }
  out["findings"] = findings;
  json injected = json::array();
  for (const InjectedFailure &failure : report.injected) {
    injected.push_back({{"service", failure.service},
                        {"call", failure.call},
                        {"fired", failure.fired},
                        {"calls_made", failure.callsMade}});
  }
  out["injected_failures"] = injected;
  json answers = json::array();
  for (const BmcAnswerOutcome &answer : report.bmcAnswers) {
    answers.push_back({{"request", answer.request}, {"fired", answer.fired}, {"requests_made", answer.requestsMade}});
  }
  out["bmc_answers"] = answers;
  return out;
}

std::string JsonReportText(const BootReport &report) { return JsonText(JsonReport(report)); }

// Indents by two spaces and leaves non-ASCII characters unescaped. The replace handler puts U+FFFD
// where bytes are not valid UTF-8; the library's default handler would throw there.
std::string JsonText(const nlohmann::ordered_json &report) {
  return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace boardsim
