// The whole-boot target's input, described once. An input is a run of records, each a tag byte
// (taken modulo the number of kinds) and the fields of its kind in the order listed below. Every
// use of the format walks these lists: decoding bytes into a board and encoding a board into
// bytes (board_bytes.cpp), printing a board as its records say it and the format's table in
// docs/fuzzing.md (board_text.cpp).
//
// Each kind's Fields(io, item) names its fields through the walker `io`, which reads them from
// bytes, writes them, prints them or describes them:
//
//   Word(name, v)                  the number as is, little-endian, in v's own size
//   Flag(name, b)                  one byte, bit 0
//   Range(name, v, lo, hi[, step]) lo + step * (n mod count), n in the fewest bytes that hold
//                                  count - 1; written as the value brought into the range
//   MaybeRange(name, v, lo, hi)    as Range when the top bit of n is set, else no value
//   Choice(name, v, table, bytes, what)  table[n mod size], `what` saying what the table holds
//   KnownOr(name, v, known, other) one byte n: known[n] when n < size, else (written as 0xFF) the
//                                  fields `other` lists
//   Text(name, s, lo, hi, c0, c1)  a length (Range lo..hi), then characters (Range c0..c1)
//   ByteString(name, v, lo, hi)    a length (Range lo..hi), then the bytes
//   Bytes(name, span)              that many bytes as they are; Guid(name, guid): its 16 bytes
//   Optional(name, v, fields)      a Flag, then v's fields when it is set
//   Bits(name, flags)              one byte, bit i for flags[i]
//   Masked(name, values)           one byte, bit i set when values[i] is there, then one byte
//                                  for each value (0 for one not there)
//   List(name, items, lo, hi, f)   a count (Range lo..hi), then each item's fields
//   When(what, condition, fields)  the fields, only where the condition holds
//   Rule(what, change)             not a field: what decoding does to bring the values read so far
//                                  into what a board file may say. It runs in every direction, so
//                                  a rule must leave alone what a board file may say.
//
// A record cut short reads zeros for what is missing. Items(board) are the records that say a
// board, in the order EncodeBoard writes them; Apply(item, board) lays one record read over the
// board decoded so far (later records win, disks and USB devices add up).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <platform/board_port.h>

#include "board/board_config.h"
#include "board/board_limits.h"
#include "board/device_windows.h"
#include "board/known_protocols.h"
#include "board/service_names.h"
#include "board/services_that_cannot_fail.h"

namespace boardsim::fuzz {

// Resets and setup entries are kept to a few, so that one input stays one quick boot.
inline constexpr uint32_t kMostResets = 2;
inline constexpr uint32_t kMostSetupEntries = 3;
inline constexpr uint32_t kMostReadyToBoot = 3;
inline constexpr uint32_t kMostFailCall = 512;

// The words the drivers read outside the platform block.
inline constexpr std::array<uint64_t, 4> kKnownWordAddresses = {GPIO_CONTROL_WORD, GPIO_DIRECTION_WORD,
                                                               BOOT_MARKER_WORD_PRIMARY, BOOT_MARKER_WORD_SECONDARY};

// A variable by name and vendor GUID.
struct VariableId {
  std::string name;
  Guid guid;
  friend bool operator==(const VariableId &, const VariableId &) = default;
};
// The variables the drivers read.
std::span<const VariableId> KnownVariables();
// The platform's protocols: the ones a board may withhold or install late.
std::span<const Guid> PlatformProtocols();

// The images with an unload handler: only these are asked to unload, since a refusal is
// reported as a fault of the board, not of a driver.
inline bool IsUnloadable(std::string_view image) { return image == "SataPortPageDxe"; }

// A record kind that says one part of the board, always written.
template <class Part, Part BoardConfig::*kPart>
struct WholePart {
  using Item = Part;
  static std::vector<Item> Items(const BoardConfig &board) { return {board.*kPart}; }
  static void Apply(Item item, BoardConfig &board) { board.*kPart = std::move(item); }
};

struct PlatformRecord : WholePart<PlatformInfo, &BoardConfig::platform> {
  static constexpr uint8_t kTag = 0;
  static constexpr const char *kName = "platform";
  static constexpr const char *kSays = "[platform]: the platform block's words";
  template <class Io>
  static void Fields(Io &io, PlatformInfo &p) {
    io.Word("board_type_word", p.board_type_word);
    io.Word("board_signature", p.board_signature);
    io.Word("console_output", p.console_output);
    io.Word("address_width_40bit", p.address_width_40bit);
    io.Word("socket_count", p.socket_count);
    io.Word("socket_hint", p.socket_hint);
    io.Word("chip_variant", p.chip_variant);
  }
};

struct ConsoleRecord {
  static constexpr uint8_t kTag = 1;
  static constexpr const char *kName = "console";
  static constexpr const char *kSays = "[console]: the settings bytes";
  using Item = ConsoleSettings;
  template <class Io>
  static void Fields(Io &io, ConsoleSettings &console) {
    io.Word("baud_code", console.baud_code);
    io.Word("data_bits", console.data_bits);
    io.Word("parity", console.parity);
    io.Word("stop_bits", console.stop_bits);
    // 1.5 stop bits, which the PL011 refuses: it stays off as designed and every console byte
    // waits out its bound, seconds a boot. The scenario tests cover it.
    io.Rule("stop_bits 2 reads as 1", [&] {
      if (console.stop_bits == 2) console.stop_bits = 1;
    });
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    return board.console ? std::vector<Item>{*board.console} : std::vector<Item>{};
  }
  static void Apply(Item item, BoardConfig &board) { board.console = item; }
};

struct MemoryWord {
  uint64_t address = 0;
  uint32_t value = 0;
};
struct MemoryWordRecord {
  static constexpr uint8_t kTag = 2;
  static constexpr const char *kName = "memory_word";
  static constexpr const char *kSays =
      "[memory_words]: one word; one in a device's window is dropped, and past the board-file limit only words already set change";
  using Item = MemoryWord;
  template <class Io>
  static void Fields(Io &io, MemoryWord &word) {
    io.KnownOr("address", word.address, std::span<const uint64_t>(kKnownWordAddresses), [&] {
      io.Word("address", word.address);
      io.Rule("aligned down to 4 bytes", [&] { word.address &= ~uint64_t(3); });
    });
    io.Word("value", word.value);
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    std::vector<Item> items;
    for (const auto &[address, value] : board.memory_words) items.push_back({address, value});
    return items;
  }
  static void Apply(Item item, BoardConfig &board) {
    if (WindowOverlapping(item.address) != nullptr) return;
    if (board.memory_words.size() < limits::kMemoryWords || board.memory_words.count(item.address) != 0) {
      board.memory_words[item.address] = item.value;
    }
  }
};

struct ClockRecord : WholePart<ClockConfig, &BoardConfig::clock> {
  static constexpr uint8_t kTag = 3;
  static constexpr const char *kName = "clock";
  static constexpr const char *kSays = "[clock]";
  template <class Io>
  static void Fields(Io &io, ClockConfig &clock) {
    ClockTime &time = clock.time;
    io.Flag("unreadable", clock.unreadable);
    io.Range("year", time.year, 1900, 9999);
    io.Range("month", time.month, 1, 12);
    io.Range("day", time.day, 1, 28);
    io.Range("hour", time.hour, 0, 23);
    io.Range("minute", time.minute, 0, 59);
    io.Range("second", time.second, 0, 59);
    io.Range("nanosecond", time.nanosecond, 0, 999999999);
    io.MaybeRange("utc_offset_minutes", time.utc_offset_minutes, -1440, 1440);
  }
};

struct UartRecord {
  static constexpr uint8_t kTag = 4;
  static constexpr const char *kName = "uart";
  // A stuck UART is left to the scenario tests: every console byte then waits out its bound,
  // which makes one boot take seconds.
  static constexpr const char *kSays = "[uart]: read and dropped (a stuck UART makes a boot take seconds)";
  using Item = UartConfig;
  template <class Io>
  static void Fields(Io &io, UartConfig &uart) {
    io.Flag("stuck", uart.stuck);
  }
  static std::vector<Item> Items(const BoardConfig &) { return {}; }
  static void Apply(Item, BoardConfig &) {}
};

struct BmcRecord {
  static constexpr uint8_t kTag = 5;
  static constexpr const char *kName = "bmc";
  static constexpr const char *kSays = "[bmc]";
  using Item = BmcConfig;
  template <class Io>
  static void Fields(Io &io, BmcConfig &bmc) {
    io.Flag("present", bmc.present);
    io.Flag("transport_error", bmc.transport_error);
  }
  static std::vector<Item> Items(const BoardConfig &board) { return {board.bmc}; }
  static void Apply(Item item, BoardConfig &board) {
    board.bmc.present = item.present;
    board.bmc.transport_error = item.transport_error;
  }
};

struct PcdRecord : WholePart<PcdValues, &BoardConfig::pcd> {
  static constexpr uint8_t kTag = 6;
  static constexpr const char *kName = "pcd";
  static constexpr const char *kSays = "[pcd]";
  template <class Io>
  static void Fields(Io &io, PcdValues &pcd) {
    io.Flag("PcdFirstLoginWarningEnable", pcd.first_login_warning_enable);
    io.Flag("PcdOemBootFlag", pcd.oem_boot_flag);
    io.Word("PcdDhcp6DuidType", pcd.dhcp6_duid_type);
    io.Word("PcdDhcpRetryCount", pcd.dhcp_retry_count);
  }
};

struct VariableRecord {
  static constexpr uint8_t kTag = 7;
  static constexpr const char *kName = "variable";
  static constexpr const char *kSays =
      "[[variable]]: one the drivers read or any other, replacing one of the same name and GUID; past the board-file limit none is added";
  using Item = VariableConfig;
  template <class Io>
  static void Fields(Io &io, VariableConfig &variable) {
    VariableId id{variable.name, variable.guid};
    io.KnownOr("variable", id, KnownVariables(), [&] {
      io.Text("name", id.name, 1, 16, '!', '~');
      io.Guid("guid", id.guid);
    });
    variable.name = id.name;
    variable.guid = id.guid;
    io.Word("attributes", variable.attributes);
    io.ByteString("data", variable.data, 1, 2048);
  }
  static std::vector<Item> Items(const BoardConfig &board) { return board.variables; }
  static void Apply(Item item, BoardConfig &board) {
    for (VariableConfig &other : board.variables) {
      if (other.name == item.name && other.guid == item.guid) {
        other = std::move(item);
        return;
      }
    }
    if (board.variables.size() < limits::kVariables) board.variables.push_back(std::move(item));
  }
};

struct DiskRecord {
  static constexpr uint8_t kTag = 8;
  static constexpr const char *kName = "disk";
  static constexpr const char *kSays = "[[disk]]: one more disk, up to the board-file limit";
  using Item = DiskConfig;
  template <class Io>
  static void Fields(Io &io, DiskConfig &disk) {
    io.Range("interface", disk.interface, DiskInterface::kAhci, DiskInterface::kOther);
    io.When("interface is 5 (other)", disk.interface == DiskInterface::kOther,
            [&] { io.Guid("interface_guid", disk.interface_guid); });
    io.Word("channel", disk.channel);
    io.Text("model", disk.model, 0, limits::kDiskModelLength, ' ', '~');
    io.Flag("lba48", disk.lba48);
    io.Word("sectors", disk.sectors);
    io.Rule("without lba48, the low 32 bits", [&] {
      if (!disk.lba48) disk.sectors &= 0xFFFFFFFF;
    });
    io.Range("logical_sector_bytes", disk.logical_sector_bytes, 512, 512 + 2 * 32767, 2);
    io.Flag("atapi", disk.atapi);
    io.Range("device_path", disk.device_path, DevicePathShape::kPciSata, DevicePathShape::kNodeList);
    io.When("device_path is 4 (a node list)", disk.device_path == DevicePathShape::kNodeList, [&] {
      // The end node closes the list; it is not in the bytes.
      std::vector<DevicePathNodeKind> nodes = disk.device_path_nodes;
      if (!nodes.empty()) nodes.pop_back();
      io.List("device_path_nodes", nodes, 0, limits::kDevicePathNodes - 1, [&](DevicePathNodeKind &node) {
        io.Word("type", node.type);
        io.Word("subtype", node.subtype);
        io.Rule("an end node (0x7F, 0xFF) becomes (0x7F, 0x01): only the last ends the path", [&] {
          if (node.type == 0x7F && node.subtype == 0xFF) node.subtype = 0x01;
        });
      });
      nodes.push_back({0x7F, 0xFF});
      disk.device_path_nodes = nodes;
    });
    io.Optional("identify", disk.identify, [&](std::array<uint8_t, 512> &identify) { io.Bytes("identify", identify); });
    io.Range("fail", disk.fail, DiskFailure::kNone, DiskFailure::kIdentify);
  }
  static std::vector<Item> Items(const BoardConfig &board) { return board.disks; }
  static void Apply(Item item, BoardConfig &board) {
    if (board.disks.size() < limits::kDisks) board.disks.push_back(std::move(item));
  }
};

struct UsbRecord {
  static constexpr uint8_t kTag = 9;
  static constexpr const char *kName = "usb";
  static constexpr const char *kSays = "[[usb]]: one more USB device, up to the board-file limit";
  using Item = UsbDeviceConfig;
  template <class Io>
  static void Fields(Io &io, UsbDeviceConfig &usb) {
    io.Word("vendor", usb.vendor);
    io.Word("product", usb.product);
    io.Range("fail", usb.fail, UsbFailure::kNone, UsbFailure::kDescriptor);
  }
  static std::vector<Item> Items(const BoardConfig &board) { return board.usb_devices; }
  static void Apply(Item item, BoardConfig &board) {
    if (board.usb_devices.size() < limits::kUsbDevices) board.usb_devices.push_back(item);
  }
};

struct ChannelRecord {
  static constexpr uint8_t kTag = 10;
  static constexpr const char *kName = "channel";
  static constexpr const char *kSays =
      "[[memory_map.channel]]: one channel, replacing one of the same socket and channel";
  using Item = MemoryChannelConfig;
  template <class Io>
  static void Fields(Io &io, MemoryChannelConfig &channel) {
    io.Range("socket", channel.socket, 0, 2);
    io.Range("channel", channel.channel, 0, 7);
    std::array<std::optional<uint8_t>, limits::kDimmsPerChannel> widths;
    for (const DimmConfig &dimm : channel.dimms) {
      if (dimm.slot < widths.size()) widths[dimm.slot] = dimm.width;
    }
    io.Masked("dimm widths by slot", std::span<std::optional<uint8_t>>(widths));
    channel.dimms.clear();
    for (uint8_t slot = 0; slot < widths.size(); slot++) {
      if (widths[slot]) channel.dimms.push_back({slot, *widths[slot]});
    }
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    return board.memory_map ? board.memory_map->channels : std::vector<Item>{};
  }
  static void Apply(Item item, BoardConfig &board) {
    if (!board.memory_map) board.memory_map.emplace();
    auto &channels = board.memory_map->channels;
    auto same = std::find_if(channels.begin(), channels.end(), [&](const MemoryChannelConfig &other) {
      return other.socket == item.socket && other.channel == item.channel;
    });
    if (same != channels.end()) *same = item; else channels.push_back(item);
  }
};

struct RegionRecord {
  static constexpr uint8_t kTag = 11;
  static constexpr const char *kName = "region";
  static constexpr const char *kSays =
      "[[memory_map.region]]: one region, replacing one of the same socket and index";
  using Item = MemoryRegionConfig;
  template <class Io>
  static void Fields(Io &io, MemoryRegionConfig &region) {
    io.Range("socket", region.socket, 0, 2);
    io.Range("index", region.index, 0, 7);
    io.Word("base", region.base);
    io.Word("size", region.size);
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    return board.memory_map ? board.memory_map->regions : std::vector<Item>{};
  }
  static void Apply(Item item, BoardConfig &board) {
    if (!board.memory_map) board.memory_map.emplace();
    auto &regions = board.memory_map->regions;
    auto same = std::find_if(regions.begin(), regions.end(), [&](const MemoryRegionConfig &other) {
      return other.socket == item.socket && other.index == item.index;
    });
    if (same != regions.end()) *same = item; else regions.push_back(item);
  }
};

struct SetupRecord : WholePart<SetupConfig, &BoardConfig::setup> {
  static constexpr uint8_t kTag = 12;
  static constexpr const char *kName = "setup";
  static constexpr const char *kSays = "[setup]";
  template <class Io>
  static void Fields(Io &io, SetupConfig &setup) {
    io.Flag("main_formset", setup.main_formset);
    io.Range("enter", setup.enter, 0, kMostSetupEntries);
  }
};

struct BootRecord : WholePart<BootConfig, &BoardConfig::boot> {
  static constexpr uint8_t kTag = 13;
  static constexpr const char *kName = "boot";
  static constexpr const char *kSays = "[boot]";
  template <class Io>
  static void Fields(Io &io, BootConfig &boot) {
    io.List("order", boot.order, 0, kDriverImageNames.size(),
            [&](std::string &image) { io.Choice("image", image, std::span<const std::string_view>(kDriverImageNames), 1, "the driver images");
            });
    io.Rule("an image listed twice is kept once", [&] {
      std::vector<std::string> once;
      for (std::string &image : boot.order) {
        if (std::find(once.begin(), once.end(), image) == once.end()) once.push_back(std::move(image));
      }
      boot.order = std::move(once);
    });
    bool shell = boot.dispatch == DispatchMode::kShell;
    io.Flag("dispatch is shell", shell);
    boot.dispatch = shell ? DispatchMode::kShell : DispatchMode::kDependencies;
    io.Range("ready_to_boot", boot.ready_to_boot, 0, kMostReadyToBoot);
    std::array<bool, 8> unload{};  // by place in the order
    for (size_t i = 0; i < boot.order.size() && i < unload.size(); i++) {
      unload[i] = std::find(boot.unload.begin(), boot.unload.end(), boot.order[i]) != boot.unload.end();
    }
    io.Bits("unload, by place in the order", std::span<bool>(unload));
    io.Rule("only SataPortPageDxe is unloaded", [&] {
      boot.unload.clear();
      for (size_t i = 0; i < boot.order.size() && i < unload.size(); i++) {
        if (unload[i] && IsUnloadable(boot.order[i])) boot.unload.push_back(boot.order[i]);
      }
    });
    io.Range("resets", boot.resets, 0, kMostResets);
  }
};

struct ProtocolChange {
  Guid guid;
  uint8_t how = 0;  // 0: installed as usual, 1: withheld, 2: installed late
};
struct ProtocolRecord {
  static constexpr uint8_t kTag = 14;
  static constexpr const char *kName = "protocol";
  static constexpr const char *kSays = "[protocols]: one platform protocol withheld or installed late";
  using Item = ProtocolChange;
  template <class Io>
  static void Fields(Io &io, ProtocolChange &change) {
    io.Choice("protocol", change.guid, PlatformProtocols(), 1, "the platform protocols");
    io.Range("how: 0 as usual, 1 withheld, 2 after the first round", change.how, 0, 2);
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    std::vector<Item> items;
    auto platform = PlatformProtocols();
    for (const Guid &guid : board.protocols.withhold) items.push_back({guid, 1});
    for (const Guid &guid : board.protocols.after_first_round) items.push_back({guid, 2});
    std::erase_if(items, [&](const Item &item) { return std::find(platform.begin(), platform.end(), item.guid) == platform.end(); });
    return items;
  }
  static void Apply(Item item, BoardConfig &board) {
    auto platform = PlatformProtocols();
    if (std::find(platform.begin(), platform.end(), item.guid) == platform.end()) return;
    auto drop = [&](std::vector<Guid> &list) { std::erase(list, item.guid); };
    drop(board.protocols.withhold);
    drop(board.protocols.after_first_round);
    if (item.how == 1) board.protocols.withhold.push_back(item.guid);
    if (item.how == 2) board.protocols.after_first_round.push_back(item.guid);
  }
};

struct FailedCall {
  std::string service;
  uint32_t call = 1;
};
struct FailRecord {
  static constexpr uint8_t kTag = 15;
  static constexpr const char *kName = "fail";
  static constexpr const char *kSays =
      "[fail]: one call of one service, never one of the services that cannot fail (as in the fault sweep)";
  using Item = FailedCall;
  template <class Io>
  static void Fields(Io &io, FailedCall &failed) {
    io.Choice("service", failed.service, KnownServiceNames(), 2, "the services the emulator counts");
    io.Range("call", failed.call, 1, kMostFailCall);
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    std::vector<Item> items;
    for (const auto &[service, calls] : board.fail) {
      if (!IsKnownServiceName(service)) continue;
      for (uint32_t call : calls) {
        if (call >= 1 && call <= kMostFailCall) items.push_back({service, call});
      }
    }
    return items;
  }
  static void Apply(Item item, BoardConfig &board) {
    // These cannot fail when handed what the firmware got from the platform: failing them tests
    // the emulator's invention, not the drivers.
    if (CannotFail(item.service)) return;
    std::vector<uint32_t> &calls = board.fail[item.service];
    auto at = std::lower_bound(calls.begin(), calls.end(), item.call);
    if ((at == calls.end() || *at != item.call) && calls.size() < limits::kFailCallsPerService) calls.insert(at, item.call);
    if (board.fail.size() > limits::kFailServices) board.fail.erase(item.service);
  }
};

struct MemoryMapRecord {
  static constexpr uint8_t kTag = 16;
  static constexpr const char *kName = "memory_map";
  static constexpr const char *kSays = "[memory_map] present, with no entries of its own";
  struct Item {};
  template <class Io>
  static void Fields(Io &, Item &) {}
  static std::vector<Item> Items(const BoardConfig &board) {
    return board.memory_map ? std::vector<Item>{Item{}} : std::vector<Item>{};
  }
  static void Apply(Item, BoardConfig &board) {
    if (!board.memory_map) board.memory_map.emplace();
  }
};

struct BmcAnswerRecord {
  static constexpr uint8_t kTag = 17;
  static constexpr const char *kName = "bmc_answer";
  static constexpr const char *kSays =
      "[[bmc.answer]]: another completion code or response length for one request, replacing one for the same request";
  using Item = BmcAnswerConfig;
  template <class Io>
  static void Fields(Io &io, BmcAnswerConfig &answer) {
    io.Range("request", answer.request, 1, 256);
    std::array<std::optional<uint8_t>, 2> given = {answer.completion, answer.length};
    io.Masked("completion, length", std::span<std::optional<uint8_t>>(given));
    io.Rule("length 0 reads as 1", [&] {
      if (given[1] == 0) given[1] = 1;
    });
    answer.completion = given[0];
    answer.length = given[1];
  }
  static std::vector<Item> Items(const BoardConfig &board) {
    std::vector<Item> items = board.bmc.answers;
    std::erase_if(items, [](const Item &item) { return item.request < 1 || item.request > 256; });
    return items;
  }
  static void Apply(Item item, BoardConfig &board) {
    auto &answers = board.bmc.answers;
    auto same = std::find_if(answers.begin(), answers.end(),
                             [&](const BmcAnswerConfig &other) { return other.request == item.request; });
    if (same != answers.end()) *same = item; else answers.push_back(item);
  }
};

// Every kind, in the order EncodeBoard writes them.
using RecordKinds = std::tuple<PlatformRecord, ConsoleRecord, MemoryWordRecord, ClockRecord, BmcRecord, BmcAnswerRecord,
                               PcdRecord, VariableRecord, DiskRecord, UsbRecord, MemoryMapRecord, ChannelRecord,
                               RegionRecord, SetupRecord, BootRecord, ProtocolRecord, FailRecord, UartRecord>;
inline constexpr uint8_t kRecordKinds = std::tuple_size_v<RecordKinds>;

// Calls visit.template operator()<Kind>() for every kind, in the order above.
template <class Visit>
constexpr void ForEachKind(Visit &&visit) {
  [&]<size_t... i>(std::index_sequence<i...>) {
    (visit.template operator()<std::tuple_element_t<i, RecordKinds>>(), ...);
  }(std::make_index_sequence<kRecordKinds>());
}

}  // namespace boardsim::fuzz
