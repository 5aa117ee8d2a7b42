/*
 * Lays a boot report out as plain text, section after section, into one string stream. HumanReport
 * writes the title and then calls the section writers in the order the reader sees them; they
 * share only the stream and the report, so a section can move without touching the others. Some
 * sections print a placeholder when they have nothing to show, while others leave out their
 * heading too. The trace comes last and is filtered by the selection that ParseTraceSelection
 * fills from a comma-separated list.
 */
#include "human_report.h"

#include <cstdio>
#include <sstream>

#include "../core/efi_guid.h"
#include "sel_listing.h"
#include "setup_page_text.h"

namespace boardsim {
namespace {

// The buffer holds 255 characters and the terminator, and snprintf cuts whatever is longer. Text
// of open length, such as dependencies and fault details, is therefore streamed directly by the
// callers. The arguments go through C varargs, so strings need c_str() and integers a type that
// matches their conversion.
std::string Format(const char *format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof(text), format, args...);
  return text;
}

// The underline has one dash per byte of the title, so it lines up for ASCII titles: "Pool" gets
// four.
void Heading(std::ostringstream &out, const std::string &title) {
  out << "\n" << title << "\n" << std::string(title.size(), '-') << "\n";
}

// Each name brings a trailing space and the last one is removed at the end, so attributes 3 give
// "NV BS" and 7 give "NV BS RT". With none of the three bits set the text stays empty, which is
// why pop_back is guarded. Other bits are not shown.
std::string AttributeText(uint32_t attributes) {
  std::string text;
  if (attributes & EFI_VARIABLE_NON_VOLATILE) text += "NV ";
  if (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) text += "BS ";
  if (attributes & EFI_VARIABLE_RUNTIME_ACCESS) text += "RT ";
  if (!text.empty()) text.pop_back();
  return text;
}

// Gives one character per UTF-16 unit, with '?' for anything outside 0x20 to 0x7E, so a surrogate
// pair becomes two question marks.
std::string Printable(const std::u16string &name) {
  std::string text;
  for (char16_t c : name) text.push_back(c < 0x7F && c >= 0x20 ? char(c) : '?');
  return text;
}

// A heading is written whenever the boot number differs from the previous driver's, so the drivers
// of one boot must stand together in the list. Starting from -1 makes a first driver of boot 0
// open the "Drivers" section.
void Drivers(std::ostringstream &out, const BootReport &report) {
  int boot = -1;
  // Two spaces, the 22-column name and one more space make 25, so the detail lines start under the
  // state.
  const std::string indent(25, ' ');
  for (const auto &driver : report.drivers) {
    if (driver.boot != boot) {
      boot = driver.boot;
      Heading(out, boot == 0 ? "Drivers" : Format("Drivers after reset %d", boot));
      if (report.dispatch == "shell") {
        out << "  (loaded one after the other as the shell does; no dependency evaluated)\n";
      }
    }
    std::string state;
    if (!driver.present) {
      // The order of the cases matters: an absent driver has no status worth showing, and round 0
      // together with EFI_NOT_STARTED means the driver was never dispatched, so the reason
      // replaces the status. Round 0 with another status still shows that status.
      state = "not in this build";
    } else if (driver.round == 0 && driver.status == EFI_NOT_STARTED) {
      state = "not dispatched: " + driver.notDispatched;
    } else {
      state = StatusConstantName(driver.status);
      // Shell loading has no dispatch rounds to report, so the number is left out there.
      if (report.dispatch != "shell") state += "  round " + std::to_string(driver.round);
      if (driver.resident) state += "  (resident)";
      if (driver.unloaded) state += "  (unloaded)";
    }
    out << Format("  %-22s ", driver.name.c_str()) << state << "\n";
    if (!driver.dependency.empty()) out << indent << "depends on " << driver.dependency << "\n";
    if (!driver.unmet.empty()) {
      std::string unmet;
      for (const std::string &term : driver.unmet) unmet += (unmet.empty() ? "" : ", ") + term;
      out << indent << "unmet: " << unmet << "\n";
    }
  }
}

// What each shipped image cost on the CPU emulator: instructions in its entry point, its
// notify functions and the platform's calls into it, and the deepest its stack went.
void GuestFigureTable(std::ostringstream &out, const BootReport &report) {
  // Without at least one guest driver there are no figures, and the section is dropped along with
  // its heading.
  bool any = false;
  for (const auto &driver : report.drivers) any = any || driver.guest;
  if (!any) return;
  Heading(out, "Shipped " + report.images + " images on the CPU emulator");
  out << Format("  %-22s %12s %12s %12s %10s\n", "instructions in", "entry point", "notify", "callbacks", "stack");
  for (const auto &driver : report.drivers) {
    if (!driver.guest) continue;
    // The boot number counts from zero and is shown from one: boot 1 reads "(boot 2)" here, and is
    // the same boot that the drivers' section heads "after reset 1".
    std::string name = driver.name + (driver.boot > 0 ? Format(" (boot %d)", driver.boot + 1) : std::string());
    out << Format("  %-22s %12llu %12llu %12llu %8llu B\n", name.c_str(),
                  static_cast<unsigned long long>(driver.figures.entryInstructions),
                  static_cast<unsigned long long>(driver.figures.notifyInstructions),
                  static_cast<unsigned long long>(driver.figures.callbackInstructions),
                  static_cast<unsigned long long>(driver.figures.stackBytes));
  }
}

void Console(std::ostringstream &out, const BootReport &report) {
  Heading(out, report.consoleUart.empty() ? std::string("Console")
                                          : Format("Console (%s UART, %zu bytes)", report.consoleUart.c_str(),
                                                   report.consoleText.size()));
  if (report.consoleText.empty()) {
    out << "  (nothing was sent)\n";
    return;
  }
  // Prints text line by line behind a bar. A line feed ends a line, carriage returns are dropped
  // and other control bytes are spelled out, so escape sequences cannot act on the reader's
  // terminal: byte 0x1b shows as \x1b. The cast to unsigned char keeps bytes from 0x80 up out of
  // the control branch where char is signed; they pass through unchanged.
  auto lines = [&](const std::string &text) {
    std::string line;
    auto flush = [&] { out << "  | " << line << "\n"; line.clear(); };
    for (char c : text) {
      if (c == '\n') {
        flush();
      } else if (c == '\r') {
        continue;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        line += Format("\\x%02x", static_cast<unsigned char>(c));
      } else {
        line.push_back(c);
      }
    }
    // Text that stops without a line feed still gets its last line, and text that ends in one gets
    // no empty line after it.
    if (!line.empty()) flush();
  };
  // With no split by boot, or only one boot, the whole text is printed without marks.
  if (report.consoleBoots.size() <= 1) return lines(report.consoleText);
  // With resets, each boot's text under a mark of its own, as the drivers' sections are.
  for (size_t boot = 0; boot < report.consoleBoots.size(); boot++) {
    const std::string &text = report.consoleBoots[boot];
    out << "  " << (boot == 0 ? std::string("first boot") : Format("after reset %zu", boot))
        << (text.empty() ? ": nothing sent" : Format(" (%zu bytes):", text.size())) << "\n";
    lines(text);
  }
}

// Failed services and BMC answers share this section, which is left out only when both lists are
// empty. For an entry that never fired, the number of calls made shows how far the boot got: call
// 5 with 3 calls made was simply not reached.
void InjectedFailures(std::ostringstream &out, const BootReport &report) {
  if (report.injected.empty() && report.bmcAnswers.empty()) return;
  Heading(out, "Injected failures");
  for (const InjectedFailure &failure : report.injected) {
    out << Format("  %-28s call %-5u ", failure.service.c_str(), failure.call)
        << (failure.fired ? std::string("fired")
                          : Format("never fired: the boot made %u call%s of it", failure.callsMade,
                                   failure.callsMade == 1 ? "" : "s"))
        << "\n";
  }
  for (const BmcAnswerOutcome &answer : report.bmcAnswers) {
    out << Format("  %-28s request %-5u ", "[[bmc.answer]]", answer.request)
        << (answer.fired ? std::string("fired")
                         : Format("never fired: the boot made %u request%s", answer.requestsMade,
                                  answer.requestsMade == 1 ? "" : "s"))
        << "\n";
  }
}

void BmcEventLog(std::ostringstream &out, const BootReport &report) {
  Heading(out, "BMC event log");
  std::string listing = SelListing(report.bmc);
  if (listing.empty()) {
    out << "  (empty)\n";
    return;
  }
  // The listing arrives as one text and is split again only to indent each line.
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) out << "  " << line << "\n";
}

// No heading appears when the BMC received no DIMM entries.
void DimmReport(std::ostringstream &out, const BootReport &report) {
  if (report.bmc.dimmReport.empty()) return;
  Heading(out, Format("DIMM width report to the BMC (%zu DIMMs)", report.bmc.dimmReport.size()));
  out << "  socket  channel  slot  width\n";
  for (const auto &dimm : report.bmc.dimmReport) {
    out << Format("  %6u  %7u  %4u  0x%02x\n", unsigned(dimm.socket), unsigned(dimm.channel), unsigned(dimm.slot),
                  unsigned(dimm.width));
  }
}

// A BMC request's bytes, 32 to a line under the trace line.
std::string RequestBytes(const BmcRequest &request) {
  std::string text = Format("  bmc     netfn 0x%02x lun %u cmd 0x%02x, %zu data bytes", unsigned(request.netfn),
                            unsigned(request.lun), unsigned(request.cmd), request.data.size());
  // A new line starts at every multiple of 32, the first byte included, so 40 bytes give a line of
  // 32 and one of 8, and a request without data keeps just its header line.
  for (size_t i = 0; i < request.data.size(); i++) {
    text += (i % 32 == 0 ? "\n          " : " ") + Format("%02x", unsigned(request.data[i]));
  }
  return text + "\n";
}

// Each device gets one line with its values joined by commas; the first value follows the padded
// device name without one.
void Registers(std::ostringstream &out, const BootReport &report) {
  Heading(out, "Registers written");
  if (report.registers.empty()) out << "  (none)\n";
  for (const auto &[device, values] : report.registers) {
    out << Format("  %-10s", device.c_str());
    bool first = true;
    for (const auto &[key, value] : values) {
      out << (first ? " " : ", ") << key << " = " << Format("0x%llx", static_cast<unsigned long long>(value));
      first = false;
    }
    out << "\n";
  }
}

void Stores(std::ostringstream &out, const BootReport &report) {
  Heading(out, "Variables");
  if (report.variables.empty()) out << "  (none)\n";
  for (const auto &variable : report.variables) {
    out << Format("  %-16s %s  %-8s %zu bytes:", Printable(variable.name).c_str(), GuidText(variable.guid).c_str(),
                  AttributeText(variable.attributes).c_str(), variable.data.size());
    // Only the first 32 bytes are shown, and the size before them is the full one: a variable of
    // 40 bytes prints 32 pairs and then " ...".
    for (size_t i = 0; i < variable.data.size() && i < 32; i++) out << Format(" %02x", variable.data[i]);
    if (variable.data.size() > 32) out << " ...";
    out << "\n";
  }
  Heading(out, "PCDs");
  for (const auto &[name, value] : report.pcds) {
    out << Format("  %-28s %llu\n", name.c_str(), static_cast<unsigned long long>(value));
  }
}

// FUNCTION (FILE:LINE:COLUMN), as much of it as is known.
std::string PlaceText(const SourcePlace &place) {
  std::string text = place.function;
  if (place.file.empty()) return text;
  text += " (" + place.file;
  if (place.line != 0) text += ":" + std::to_string(place.line);
  if (place.line != 0 && place.column != 0) text += ":" + std::to_string(place.column);
  return text + ")";
}

// Under a fault of a shipped image: the function and line it happened at, the functions that one
// is inlined into, then each call that led there.
void SourceFrames(std::ostringstream &out, const Fault &fault) {
  // The places run from the innermost function outwards, so the first is where the fault happened
  // and the rest are what it was inlined into. The backtrace below uses the same order within each
  // frame.
  if (fault.where) {
    const auto &places = fault.where->places;
    for (size_t i = 0; i < places.size(); i++) out << (i == 0 ? "    at " : "    inlined into ") << PlaceText(places[i]) << "\n";
  }
  for (size_t n = 0; n < fault.backtrace.size(); n++) {
    const CodeFrame &frame = fault.backtrace[n];
    out << Format("    #%zu %s+0x%llx", n + 1, frame.image.c_str(), static_cast<unsigned long long>(frame.offset));
    for (size_t i = 0; i < frame.places.size(); i++) {
      out << (i == 0 ? " in " : "\n         inlined into ") << PlaceText(frame.places[i]);
    }
    // The mark tells the reader that this frame is not an exact one.
    out << (frame.exact ? "" : " (scanned)") << "\n";
  }
}

void PoolAndFaults(std::ostringstream &out, const BootReport &report) {
  Heading(out, "Pool");
  out << Format("  %llu allocations, %zu live at the end, %llu freed twice\n",
                static_cast<unsigned long long>(report.pool.allocations), report.pool.live.size(),
                static_cast<unsigned long long>(report.pool.doubleFrees));
  for (const auto &block : report.pool.live) {
    out << Format("  live: block #%llu, %zu bytes, held by %s\n", static_cast<unsigned long long>(block.id),
                  block.size, block.image.empty() ? "the platform" : block.image.c_str());
  }
  // Both lists have the same layout, so one loop prints them. The pairs hold pointers to avoid
  // copying the lists, and both must deduce to the same type; std::pair turns the two literals
  // into const char pointers despite their different lengths.
  for (const auto &[title, list] : {std::pair{"Faults", &report.faults}, std::pair{"Findings", &report.findings}}) {
    Heading(out, title);
    if (list->empty()) out << "  none\n";
    for (const auto &fault : *list) {
      out << "  " << fault.kind << (fault.image.empty() ? "" : " in " + fault.image) << ": " << fault.detail << "\n";
      SourceFrames(out, fault);
    }
  }
}

void TraceSection(std::ostringstream &out, const BootReport &report, const TraceSelection &selection) {
  for (size_t boot = 0; boot < report.traces.size(); boot++) {
    const BootTrace &trace = report.traces[boot];
    Heading(out, boot == 0 ? "Trace" : Format("Trace after reset %zu", boot));
    // Image numbers index this boot's own table, so the lookup is made anew for each trace. A
    // negative number or one past the table is shown as the platform.
    auto who = [&](int16_t image) {
      return image >= 0 && size_t(image) < trace.images.size() ? trace.images[size_t(image)] : std::string("platform");
    };
    for (const auto &event : trace.events) {
      switch (event.kind) {
      case TraceKind::MmioRead:
      case TraceKind::MmioWrite:
        // This break leaves the switch and not the loop, so an unselected event is passed over and
        // the next one is examined.
        if (!selection.mmio) break;
        out << Format("  mmio  %-5s %u 0x%011llx %s %-18s %s", event.kind == TraceKind::MmioRead ? "read" : "write",
                      unsigned(event.width), static_cast<unsigned long long>(event.address),
                      event.kind == TraceKind::MmioRead ? "->" : "<-",
                      Format("0x%llx", static_cast<unsigned long long>(event.value)).c_str(), who(event.image).c_str());
        // On a read, the number counts further reads like this one that the single event stands
        // for; in the other printed kinds it is a sequence number.
        if (event.kind == TraceKind::MmioRead && event.number > 0) out << Format("  (and %u more alike)", event.number);
        out << "\n";
        break;
      case TraceKind::Service:
        if (!selection.services) break;
        out << Format("  bs    %-36s #%-3u %-20s %s%s\n", event.name, event.number, who(event.image).c_str(),
                      StatusConstantName(event.value).c_str(), event.injected ? "  (injected)" : "");
        break;
      case TraceKind::PoolAllocate:
      case TraceKind::PoolFree:
        if (!selection.pool) break;
        out << Format("  pool  %-8s %-20s %llu bytes\n", event.kind == TraceKind::PoolAllocate ? "allocate" : "free",
                      who(event.image).c_str(), static_cast<unsigned long long>(event.value));
        break;
      case TraceKind::Bmc:
        if (!selection.bmc) break;
        out << Format("  bmc   %s #%u %-20s %s\n", event.name, event.number, who(event.image).c_str(),
                      StatusConstantName(event.value).c_str());
        // BMC events count requests from one, so event #1 shows requests[0]. The range check
        // leaves out the bytes when the log has no request of that number.
        if (event.number >= 1 && event.number <= report.bmc.requests.size()) {
          out << RequestBytes(report.bmc.requests[event.number - 1]);
        }
        break;
      case TraceKind::ImageCall:  // the timeline's, not shown here
        break;
      }
    }
  }
}

}  // namespace

// Words only switch kinds on, so whatever the selection already held stays set. Empty text is
// accepted and changes nothing. The match is exact: "mmio, bs" is refused for the space and
// "mmio,,bs" for the empty word. Words before an unknown one have already taken effect when false
// is returned.
bool ParseTraceSelection(const std::string &text, TraceSelection &selection, std::string &error) {
  std::istringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) {
    // The braces behind "all" fill the fields of TraceSelection in declaration order. A kind added
    // there needs its own word and another true here, or "all" would leave it off.
    if (word == "mmio") selection.mmio = true;
    else if (word == "bs") selection.services = true;
    else if (word == "bmc") selection.bmc = true;
    else if (word == "pool") selection.pool = true;
    else if (word == "all") selection = {true, true, true, true};
    else {
      error = "unknown trace kind '" + word + "' (use mmio, bs, bmc, pool or all)";
      return false;
    }
  }
  return true;
}

// The order of the calls is the order of the sections. The trace is added only when at least one
// kind is selected, since its headings would otherwise stand over nothing.
std::string HumanReport(const BootReport &report, const TraceSelection &trace) {
  std::ostringstream out;
  std::string title = "Board: " + (report.board.empty() ? std::string("(unnamed)") : report.board);
  out << title << "\n" << std::string(title.size(), '=') << "\n";
  Drivers(out, report);
  GuestFigureTable(out, report);
  Console(out, report);
  BmcEventLog(out, report);
  DimmReport(out, report);
  Heading(out, "Setup page");
  out << SetupPagesText(report.hii);
  Registers(out, report);
  Stores(out, report);
  PoolAndFaults(out, report);
  InjectedFailures(out, report);
  if (trace.any()) TraceSection(out, report, trace);
  return out.str();
}

}  // namespace boardsim
