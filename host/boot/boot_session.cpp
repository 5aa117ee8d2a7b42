/*
 * Runs the boots of one board in sequence and gathers them into a single report. RunBoard seeds a
 * PersistentState with the board's variables, then builds a fresh Machine on it for the first boot
 * and after each reset. Within a boot the order is dispatch, setup, ReadyToBoot, unload requests,
 * Finish and Collect. Variables, console text and the BMC log live in the state and carry over
 * between boots, while images, pool and devices belong to the machine, so Collect must copy them
 * out before it is destroyed.
 */
#include "boot_session.h"

#include "../core/efi_guid.h"
#include "../machine/driver_dispatch.h"
#include "../machine/machine.h"
#include "../platform/setup_front_end.h"

namespace boardsim {
namespace {

// Board files give variable names in UTF-8; the reader has already refused anything outside
// the Basic Multilingual Plane, so every character is one UCS-2 unit.
std::u16string Utf8ToUcs2(const std::string &text) {
  std::u16string result;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow. For C3 A9, one follows: C3 & 1F is 3, and (3 <<
    // 6) | 29 gives E9, the single unit U+00E9. Three-byte sequences are the longest handled,
    // which is why characters beyond the Basic Multilingual Plane must be refused earlier.
    int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : 2;
    char32_t code = extra == 0 ? byte : extra == 1 ? (byte & 0x1F) : (byte & 0x0F);
    // The bound on i + k keeps a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k <= extra && i + size_t(k) < text.size(); k++) code = (code << 6) | (text[i + size_t(k)] & 0x3F);
    result.push_back(char16_t(code));
    i += size_t(extra) + 1;
  }
  return result;
}

void Dispatch(Machine &machine, const BoardConfig &board, ImageCache &cache, int boot, BootReport &report,
              std::vector<int> &started) {
  for (DispatchedDriver &dispatched : DispatchDrivers(machine, cache, board.boot)) {
    DriverReport driver;
    driver.name = std::move(dispatched.name);
    driver.boot = boot;
    driver.present = dispatched.present;
    driver.status = dispatched.status;
    driver.dependency = std::move(dispatched.dependency);
    driver.round = dispatched.round;
    driver.notDispatched = std::move(dispatched.notDispatched);
    driver.unmet = std::move(dispatched.unmet);
    report.drivers.push_back(std::move(driver));
    // Drivers without an image are added too, with a negative number, so that started[i] keeps
    // matching report.drivers[firstDriver + i].
    started.push_back(dispatched.image);
  }
}

// `started` holds each listed driver's image, in the order of the report's drivers from `firstDriver`.
void UnloadRequested(Machine &machine, const BoardConfig &board, const BootReport &report, size_t firstDriver,
                     const std::vector<int> &started) {
  // Unloading follows the board's list, not the dispatch order, and a name that matches no started
  // driver is passed over.
  for (const std::string &name : board.boot.unload) {
    for (size_t i = 0; i < started.size(); i++) {
      if (report.drivers[firstDriver + i].name != name || started[i] < 0) continue;
      // An image whose entry point failed was taken out by the core at once: nothing to unload.
      if (EFI_ERROR(machine.images[size_t(started[i])].status)) continue;
      EFI_STATUS status = machine.Unload(started[i]);
      // If the unload halted the machine, the error status is not reported as a refusal.
      if (EFI_ERROR(status) && !machine.halted()) {
        machine.AddFault("unload", int16_t(started[i]), name + " refused to unload: " + StatusConstantName(status));
      }
    }
  }
}

// Registers, PCDs and the pool are overwritten, so the report ends up with those of the last boot.
// Faults, findings and traces are appended and so cover all boots.
void Collect(Machine &machine, size_t firstDriver, const std::vector<int> &started, BootReport &report) {
  for (size_t i = 0; i < started.size(); i++) {
    DriverReport &driver = report.drivers[firstDriver + i];
    if (started[i] < 0) continue;
    driver.resident = machine.IsResident(started[i]);
    if (machine.images[size_t(started[i])].code->shipped) {
      driver.guest = true;
      // A shipped image may have no entry in guestFigures; its figures then stay at their
      // defaults.
      if (size_t(started[i]) < machine.guestFigures.size()) driver.figures = machine.guestFigures[size_t(started[i])];
    }
    driver.unloaded = machine.images[size_t(started[i])].unloaded;
  }
  report.registers.clear();
  for (const auto &device : machine.bus.devices()) {
    // A device that was not written to gets no entry at all, so readers of the report must look a
    // device up rather than assume it is there.
    if (device->written().empty()) continue;
    auto &registers = report.registers[device->name()];
    for (const auto &[key, value] : device->written()) registers[key] = value;
  }
  report.pcds.clear();
  for (const auto &entry : machine.platform.pcd.entries()) report.pcds.push_back({entry.name, entry.value});
  report.pool = {};
  report.pool.allocations = machine.pool.allocations();
  report.pool.doubleFrees = machine.pool.doubleFrees();
  for (const PoolBlock *block : machine.pool.Blocks()) {
    if (block->live) report.pool.live.push_back({block->id, block->size, machine.ImageName(block->owner)});
    if (!block->live) {
      report.pool.freed.push_back({block->id, block->size, machine.ImageName(block->owner), block->WipedAtFree()});
    }
  }
  report.faults.insert(report.faults.end(), machine.faults.begin(), machine.faults.end());
  report.findings.insert(report.findings.end(), machine.findings.begin(), machine.findings.end());
  BootTrace trace;
  // Trace events refer to images by number, and those numbers mean nothing once the machine is
  // gone. The names are stored in image order so that an event's number indexes them directly.
  for (size_t i = 0; i < machine.images.size(); i++) trace.images.push_back(machine.ImageName(int16_t(i)));
  trace.events = machine.trace.Take();
  report.traces.push_back(std::move(trace));
}

}  // namespace

BootReport RunBoard(const BoardConfig &board, ImageCache &cache, TraceKinds record) {
  BootReport report;
  report.board = board.name;
  report.dispatch = board.boot.dispatch == DispatchMode::kShell ? "shell" : "dependencies";
  report.images = ImageKindName(cache.kind());
  // Declared outside the loop so that it outlives each machine; moved inside, a reset would lose
  // the variables and the console text.
  PersistentState state;
  for (const auto &config : board.variables) {
    Variable variable;
    variable.name = Utf8ToUcs2(config.name);
    variable.guid = ToEfiGuid(config.guid);
    variable.attributes = config.attributes;
    variable.data = config.data;
    state.variables.Put(std::move(variable));
  }
  // The first boot is not a reset, hence <=: resets = 2 gives boots 0, 1 and 2.
  for (uint32_t boot = 0; boot <= board.boot.resets; boot++) {
    if (boot > 0) state.variables.Reset();
    // The console text keeps growing over the boots, so its length now marks where this boot's
    // share begins.
    size_t consoleStart = state.console.size();
    Machine machine(board, cache, state, record.mmio ? Machine::kBootTraceEvents : Machine::kBootEventsWithoutMmio,
                    record);
    // Drivers of earlier boots are already in the report. With 10 listed by boot 0, boot 1 starts
    // at index 10, and `started` counts from there.
    size_t firstDriver = report.drivers.size();
    std::vector<int> started;
    Dispatch(machine, board, cache, int(boot), report, started);
    // The halt is checked before each entry, so a machine that stops in setup is not driven
    // further.
    for (uint32_t i = 0; i < board.setup.enter && !machine.halted(); i++) EnterSetup(machine.handles);
    // Taken before ReadyToBoot and the unload requests, since unloading a driver can remove the
    // package lists it published. Without a setup entry the snapshot is taken after those steps
    // instead.
    if (board.setup.enter > 0) report.hii = TakeHiiSnapshot(machine.platform.hii, state.variables);
    for (uint32_t i = 0; i < board.boot.ready_to_boot && !machine.halted(); i++) machine.SignalReadyToBoot();
    if (!machine.halted()) UnloadRequested(machine, board, report, firstDriver, started);
    if (!machine.halted()) machine.Finish();
    if (board.setup.enter == 0) report.hii = TakeHiiSnapshot(machine.platform.hii, state.variables);
    // Runs for a halted machine as well, so a boot that stopped early still reports its drivers,
    // faults and trace.
    Collect(machine, firstDriver, started, report);
    report.consoleBoots.push_back(state.console.substr(consoleStart));
    // The console is the UART the firmware wrote to first, in whichever boot that was.
    if (report.consoleUart.empty()) report.consoleUart = machine.console.firstWritten();
  }
  report.variables = state.variables.all();
  // The log and the console text can be moved out only now, because each boot's machine was built
  // on this state.
  report.bmc = std::move(state.bmc);
  report.consoleText = std::move(state.console);
  return report;
}

}  // namespace boardsim
