/*
 * Converts recorded boot traces into trace-event JSON. A first pass over every boot finds the
 * earliest timed event; a second writes the naming records of each boot and then a slice for each
 * timed image call or service call, placed relative to that origin. Events of other kinds, and
 * events without a time, give no slice.
 */
#include "timeline_json.h"

#include "../core/status_names.h"

namespace boardsim {
namespace {

using json = nlohmann::ordered_json;

const char *CallName(uint32_t kind) {
  // There is no default case, so a number outside the three kinds falls through to the plain
  // "call".
  switch (ImageCallKind(kind)) {
    case ImageCallKind::kEntry: return "entry point";
    case ImageCallKind::kNotify: return "notify";
    case ImageCallKind::kCallback: return "callback";
  }
  return "call";
}

// What a driver of a shipped image cost in one boot, for the slice of its entry point.
const DriverReport *GuestDriver(const BootReport &report, const std::string &name, int boot) {
  // Name and boot must both match, since a report can hold the same driver once per boot.
  for (const DriverReport &driver : report.drivers) {
    if (driver.guest && driver.boot == boot && driver.name == name) return &driver;
  }
  return nullptr;
}

// Microseconds, the unit of the format, to the nanosecond.
double Microseconds(uint64_t nanoseconds) { return double(nanoseconds) / 1000.0; }

}  // namespace

json TimelineJson(const BootReport &report) {
  // One origin serves all boots, so they keep their distance on a common axis. If no event
  // qualifies it stays at UINT64_MAX, but then no slice is made to subtract it from.
  uint64_t origin = UINT64_MAX;
  for (const BootTrace &trace : report.traces) {
    for (const TraceEvent &event : trace.events) {
      if ((event.kind == TraceKind::ImageCall || event.kind == TraceKind::Service) && event.address != 0) {
        origin = std::min(origin, event.address);
      }
    }
  }
  json events = json::array();
  for (size_t boot = 0; boot < report.traces.size(); boot++) {
    const BootTrace &trace = report.traces[boot];
    int pid = int(boot) + 1;
    std::string title = boot == 0 ? "first boot" : "after reset " + std::to_string(boot);
    events.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", pid}, {"args", {{"name", title}}}});
    events.push_back({{"name", "process_sort_index"}, {"ph", "M"}, {"pid", pid}, {"args", {{"sort_index", pid}}}});
    events.push_back(
        {{"name", "thread_name"}, {"ph", "M"}, {"pid", pid}, {"tid", 1}, {"args", {{"name", "firmware"}}}});
    auto who = [&](int16_t image) {
      // An index that is negative or past the image list is shown as the platform.
      return image >= 0 && size_t(image) < trace.images.size() ? trace.images[size_t(image)] : std::string("platform");
    };
    for (const TraceEvent &event : trace.events) {
      if (event.address == 0) continue;  // recorded without the timeline: no time
      json slice;
      if (event.kind == TraceKind::ImageCall) {
        slice = {{"name", who(event.image) + " " + CallName(event.number)}, {"cat", CallName(event.number)}};
        json args = {{"image", who(event.image)}};
        const DriverReport *guest = GuestDriver(report, who(event.image), int(boot));
        // The figures describe the entry point, so notify and callback slices of the same driver
        // go without them.
        if (guest != nullptr && ImageCallKind(event.number) == ImageCallKind::kEntry) {
          args["entry_instructions"] = guest->figures.entryInstructions;
          args["stack_bytes"] = guest->figures.stackBytes;
        }
        slice["args"] = args;
      } else if (event.kind == TraceKind::Service) {
        slice = {{"name", event.name},
                 {"cat", "service"},
                 {"args",
                  {{"caller", who(event.image)},
                   {"call", event.number},
                   {"status", StatusConstantName(event.value)},
                   {"injected", event.injected}}}};
      } else {
        continue;
      }
      // "X" is a complete event, with start and duration in one record; nesting on the single
      // thread follows from the time ranges. An event 2500 ns after the origin gets ts 2.5.
      slice["ph"] = "X";
      slice["ts"] = Microseconds(event.address - origin);
      slice["dur"] = Microseconds(event.duration);
      slice["pid"] = pid;
      slice["tid"] = 1;
      events.push_back(slice);
    }
  }
  return {{"traceEvents", events},
          {"displayTimeUnit", "ns"},
          {"otherData", {{"board", report.board}, {"images", report.images}}}};
}

}  // namespace boardsim
