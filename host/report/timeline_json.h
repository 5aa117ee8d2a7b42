// A boot as a timeline: the Chrome trace-event JSON that Perfetto (ui.perfetto.dev) and
// chrome://tracing open. Each boot of the board (the first, then one per reset) is a process;
// on its one thread, each call into a driver's code (entry point, notify function, other
// callbacks) is a slice, with the service calls it made nested inside it and the calls those
// caused nested inside them. Drawn from a boot recorded with TraceKinds::timeline.
#pragma once

#include <nlohmann/json.hpp>

#include "../boot/boot_report.h"

namespace boardsim {

nlohmann::ordered_json TimelineJson(const BootReport &report);

}  // namespace boardsim
