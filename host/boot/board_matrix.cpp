/*
 * Boots variants of one board that differ in board type and boils each boot report down to a row
 * of short outcomes. RunBoardMatrix picks the types its shard holds, boots them one after another
 * through RunBoard, and fills a row with what the helpers read from the driver list, the recorded
 * register writes and the console text. No boot depends on the result of another, which is what
 * lets a range be split into shards.
 */
#include "board_matrix.h"

#include <platform/board_port.h>

#include <algorithm>

#include "../board/hex_text.h"
#include "../devices/mmio_device.h"
#include "boot_session.h"

namespace boardsim {
namespace {

// The first entry with this name decides. When the board asks for resets the report lists drivers
// again for later boots, so the outcome shown is that of the first boot.
std::string DriverOutcomeText(const BootReport &report, const char *name) {
  for (const auto &driver : report.drivers) {
    if (driver.name != name) continue;
    if (!driver.present) return "absent";
    // Both tests are needed: a driver that was started and itself returned EFI_NOT_STARTED has a
    // round above 0 and is shown by its status name.
    if (driver.round == 0 && driver.status == EFI_NOT_STARTED) return "undispatched";
    if (driver.status == EFI_SUCCESS) return "acting";
    if (driver.status == EFI_UNSUPPORTED) return "unsupported";
    return StatusConstantName(driver.status);
  }
  return "-";
}

std::string SataPage(const BootReport &report) {
  std::string outcome = DriverOutcomeText(report, "SataPortPageDxe");
  if (outcome != "acting") return outcome;
  return report.hii.lists.empty() ? "idle" : "published";
}

int ChannelsPerSocket(const BootReport &report) {
  auto platform = report.registers.find("platform");
  if (platform == report.registers.end()) return 0;
  // The platform information block is keyed by address.
  auto flag = platform->second.find(HexKey(PLATFORM_FOUR_CHANNEL_FLAG));
  if (flag == platform->second.end()) return 0;
  // A recorded 1 means four channels, and any other recorded value counts as eight. A flag that
  // was not written has already given 0.
  return flag->second == 1 ? 4 : 8;
}

int ListedSockets(const BootReport &report) {
  // The search runs from the highest socket down, so a console line for socket 2 gives 3 whether
  // or not lower sockets are listed.
  for (int socket = 2; socket >= 0; socket--) {
    if (report.consoleText.find("Skt " + std::to_string(socket) + " Index") != std::string::npos) return socket + 1;
  }
  return 0;
}

}  // namespace

bool ParseBoardTypeRange(const std::string &text, BoardTypeRange &range) {
  auto number = [](const std::string &part, unsigned &value) {
    uint64_t parsed = 0;
    if (!ParseUnsigned(part, parsed) || parsed > 0xFF) return false;
    value = unsigned(parsed);
    return true;
  };
  BoardTypeRange parsed;
  size_t dash = text.find('-');
  // A single number fills both ends: 5 becomes 5-5, and 0x10-0x1F becomes 16 to 31.
  bool ok = dash == std::string::npos
                ? number(text, parsed.first) && number(text, parsed.last)
                : number(text.substr(0, dash), parsed.first) && number(text.substr(dash + 1), parsed.last);
  if (!ok || parsed.first > parsed.last) return false;
  // The caller's range changes only on success, so a default in it survives bad text.
  range = parsed;
  return true;
}

BoardConfig BoardOfType(const BoardConfig &board, unsigned type) {
  BoardConfig variant = board;
  variant.platform.socket_count = 0;
  variant.platform.socket_hint = 0;
  variant.platform.board_type_word = type;
  return variant;
}

size_t MatrixRun::Faults() const {
  size_t faults = 0;
  for (const MatrixRow &row : rows) faults += row.faults;
  return faults;
}

std::vector<MatrixRow> RunBoardMatrix(const BoardConfig &board, ImageCache &cache, BoardTypeRange types, Shard shard,
                                      const std::function<void(size_t, size_t)> &progress) {
  // The types are gathered before the first boot so that `progress` can be told the total from the
  // start.
  std::vector<unsigned> held;
  // The 0xFF limit holds even for a range built without ParseBoardTypeRange, and keeps the cast to
  // uint8_t below from losing bits.
  for (unsigned type = types.first; type <= types.last && type <= 0xFF; type++) {
    // The shard counts from the start of the range, not from type 0: in 16-31, type 16 is item 0.
    if (shard.Holds(type - types.first)) held.push_back(type);
  }
  std::vector<MatrixRow> rows;
  for (unsigned type : held) {
    BootReport report = RunBoard(BoardOfType(board, type), cache, TraceKinds::None());
    MatrixRow row;
    row.boardType = uint8_t(type);
    row.consoleUart = report.consoleUart.empty() ? "-" : report.consoleUart;
    row.sataPage = SataPage(report);
    row.modemProbe = DriverOutcomeText(report, "ModemProbeDxe");
    row.pinDirection = DriverOutcomeText(report, "PinDirectionDxe");
    row.channelsPerSocket = ChannelsPerSocket(report);
    row.sockets = ListedSockets(report);
    row.faults = report.faults.size();
    rows.push_back(row);
    if (progress) progress(rows.size(), held.size());
  }
  return rows;
}

}  // namespace boardsim
