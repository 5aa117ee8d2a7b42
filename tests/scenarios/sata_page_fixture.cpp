/*
 * Builds board text for the SATA page driver and reads back what a run left behind. The free
 * functions work on a finished BootReport, while SataMachine keeps one machine alive so that a
 * test can act between steps. Both routes recognise the page by comparing a list's GUID text with
 * kSataPageGuid, and both turn it into UTF-8 through StringsOf. SataMachine needs Start before
 * Unload, because the image index is -1 until then.
 */
#include "sata_page_fixture.h"

#include <regex>

#include "core/efi_guid.h"
#include "hii/presentation/page_text.h"
#include "platform/setup_front_end.h"

namespace boardsim::testing {

std::string SataBoard(std::string_view rest, const SataBoardOptions &options) {
  // A name is quoted to become the one array element, while an empty one leaves "unload = []". The
  // pointer is dereferenced at once, so it must not be null.
  std::string unload = *options.unload ? "\"" + std::string(options.unload) + "\"" : "";
  // The extra tables go last because TOML keys belong to the header above them: a bare key at the
  // start of `rest` would land in [boot].
  return "[platform]\nboard_type = " + std::to_string(options.boardType) +
         "\nboard_signature = " + (options.signature ? "true" : "false") +
         "\n[setup]\nmain_formset = " + (options.mainFormset ? "true" : "false") +
         "\nenter = " + std::to_string(options.enter) + "\n[boot]\norder = [\"SataPortPageDxe\"]\nunload = [" +
         unload + "]\n" + std::string(rest);
}

std::string Disk(std::string_view keys) { return "[[disk]]\n" + std::string(keys) + "\n"; }

static std::map<int, std::string> StringsOf(const hii::PackageList &list, const std::string &language) {
  std::map<int, std::string> strings;
  if (const hii::StringPackage *package = list.FindLanguage(language)) {
    for (const auto &[id, entry] : package->strings) strings[id] = hii::Utf8(entry.text);
  }
  return strings;
}

std::map<int, std::string> PageStrings(const BootReport &report, const std::string &language) {
  std::map<int, std::string> strings;
  for (const hii::PackageList &list : report.hii.lists) {
    // Each match replaces the whole map, so the last list wins and strings of two pages are never
    // mixed.
    if (GuidText(list.guid) == kSataPageGuid) strings = StringsOf(list, language);
  }
  return strings;
}

size_t SataLists(const BootReport &report) {
  size_t count = 0;
  for (const hii::PackageList &list : report.hii.lists) count += GuidText(list.guid) == kSataPageGuid;
  return count;
}

std::vector<std::string> ConsoleLines(const std::string &console) {
  // Anchored at the line start, so "[UpdateSataName][123]DeviceName:X" becomes
  // "[UpdateSataName]DeviceName:X" and later brackets stay.
  static const std::regex kLineNumber(R"(^\[(\w+)\]\[\d+\])");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = console.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(std::regex_replace(console.substr(start, end - start), kLineNumber, "[$1]"));
  }
  if (start < console.size()) lines.push_back(console.substr(start));
  return lines;
}

std::vector<std::string> SataLines(const BootReport &report) {
  std::vector<std::string> lines;
  for (const std::string &line : ConsoleLines(report.consoleText)) {
    if (line.rfind("[", 0) == 0 || line.rfind("(CleanSpaceChar)", 0) == 0 ||
        line.rfind("SataSetupCallback", 0) == 0 || line.rfind("BdsLibUpdateAtaString", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<uint32_t> CallNumbers(const BootReport &report, std::string_view service, std::string_view image) {
  std::vector<uint32_t> numbers;
  const BootTrace &trace = report.traces.at(0);
  for (const auto &event : trace.events) {
    // Events with a negative image index belong to no image and must be dropped before the index
    // is used below.
    if (event.kind != TraceKind::Service || service != event.name || event.image < 0) continue;
    if (trace.images[size_t(event.image)] == image) numbers.push_back(event.number);
  }
  return numbers;
}

std::string NotInstalledZh() { return hii::Utf8(u"\uFFF1[\u672A\u8FDE\u63A5]\uFFF0"); }
std::string NoneZh() { return hii::Utf8(u"\uFFF1[\u65E0]\uFFF0"); }

SataMachine::SataMachine(std::string_view toml) : board(Board(toml)) {
  // Built in the body, once the board is parsed and the state exists, since it is given both.
  machine = std::make_unique<Machine>(board, TestImageCache(), state);
}

SataMachine::~SataMachine() { machine.reset(); }

EFI_STATUS SataMachine::Start() {
  std::string error;
  image = machine->LoadAndStart("SataPortPageDxe", error);
  EXPECT_GE(image, 0) << error;
  // A negative index means the load failed, so there is no image entry whose status could be read.
  return image < 0 ? EFI_LOAD_ERROR : machine->images[size_t(image)].status;
}

void SataMachine::EnterSetup() { boardsim::EnterSetup(machine->handles); }

EFI_STATUS SataMachine::Unload() { return machine->Unload(image); }

std::vector<const hii::HiiRecord *> SataMachine::SataLists() const {
  std::vector<const hii::HiiRecord *> lists;
  for (const hii::HiiRecord *record : std::as_const(machine->platform.hii.database).Live()) {
    if (GuidText(record->list.guid) == kSataPageGuid) lists.push_back(record);
  }
  return lists;
}

std::map<int, std::string> SataMachine::Strings(const std::string &language) const {
  auto lists = SataLists();
  // The list is ordered oldest first, so the back is the newest page, the same choice PageStrings
  // makes.
  return lists.empty() ? std::map<int, std::string>() : StringsOf(lists.back()->list, language);
}

std::vector<std::string> SataMachine::Faults() const {
  std::vector<std::string> texts;
  for (const auto &fault : machine->faults) texts.push_back(fault.kind + ": " + fault.detail);
  return texts;
}

}  // namespace boardsim::testing
