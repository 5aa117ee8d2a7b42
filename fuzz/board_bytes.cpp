#include "board_bytes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include <platform/board_port.h>

#include "board/board_limits.h"
#include "board/device_windows.h"
#include "board/known_protocols.h"
#include "board/service_names.h"

namespace boardsim::fuzz {
namespace {

// The words the drivers read outside the platform block.
constexpr uint64_t kKnownWordAddresses[] = {GPIO_CONTROL_WORD, GPIO_DIRECTION_WORD, BOOT_MARKER_WORD_PRIMARY,
                                            BOOT_MARKER_WORD_SECONDARY};
constexpr uint8_t kAnyAddress = 0xFF;

Guid MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4) {
  Guid guid;
  for (int i = 0; i < 4; i++) guid.bytes[size_t(i)] = uint8_t(d1 >> (8 * i));
  for (int i = 0; i < 2; i++) guid.bytes[size_t(4 + i)] = uint8_t(d2 >> (8 * i));
  for (int i = 0; i < 2; i++) guid.bytes[size_t(6 + i)] = uint8_t(d3 >> (8 * i));
  std::copy(d4.begin(), d4.end(), guid.bytes.begin() + 8);
  return guid;
}

// The variables the drivers read, by name and vendor GUID.
struct KnownVariable {
  std::string_view name;
  Guid guid;
};
const std::array<KnownVariable, 4> &KnownVariables() {
  static const std::array<KnownVariable, 4> known = {{
      {"SystemUsedPw", MakeGuid(0xdd164ffe, 0x347a, 0x4550, {0x90, 0x75, 0x2c, 0xe9, 0x6f, 0x37, 0x4f, 0x11})},
      {"OemConfig1", MakeGuid(0x65363759, 0x86f3, 0x48d2, {0xa0, 0xb3, 0x8a, 0x70, 0x29, 0x23, 0x13, 0xb0})},
      {"OemBootData", MakeGuid(0x1ead5642, 0x2a7c, 0x4dc4, {0xba, 0x83, 0x7b, 0xbd, 0xcb, 0x50, 0x4f, 0xb2})},
      {"PasswordFlag", MakeGuid(0xd423dce8, 0x9a4f, 0x4867, {0x84, 0x83, 0x82, 0x04, 0xc8, 0x1a, 0xee, 0x8f})},
  }};
  return known;
}
constexpr uint8_t kOtherVariable = 0xFF;  // a name and GUID of the input's own follow

// The platform's protocols, the ones a board may withhold or install late.
std::vector<Guid> PlatformProtocols() {
  std::vector<Guid> guids;
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.source == ProtocolSource::kPlatform) guids.push_back(protocol.guid);
  }
  return guids;
}

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
  uint64_t U64() { return uint64_t(U32()) | uint64_t(U32()) << 32; }
  bool Flag() { return (U8() & 1) != 0; }
  Guid ReadGuid() {
    Guid guid;
    for (uint8_t &byte : guid.bytes) byte = U8();
    return guid;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

class Writer {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }
  void Flag(bool v) { U8(v ? 1 : 0); }
  void WriteGuid(const Guid &guid) { bytes.insert(bytes.end(), guid.bytes.begin(), guid.bytes.end()); }
  std::vector<uint8_t> bytes;
};

void DecodeVariable(Reader &in, BoardConfig &board) {
  VariableConfig variable;
  uint8_t which = in.U8();
  if (which < KnownVariables().size()) {
    variable.name = KnownVariables()[which].name;
    variable.guid = KnownVariables()[which].guid;
  } else {
    // A short name of printable ASCII, never empty, and a GUID of the input's own.
    size_t length = 1 + in.U8() % 16;
    for (size_t i = 0; i < length; i++) variable.name.push_back(char(0x21 + in.U8() % 94));
    variable.guid = in.ReadGuid();
  }
  variable.attributes = in.U32();
  size_t length = 1 + in.U16() % 2048;  // UEFI has no empty variables
  for (size_t i = 0; i < length; i++) variable.data.push_back(in.U8());
  for (VariableConfig &other : board.variables) {
    if (other.name == variable.name && other.guid == variable.guid) {
      other = std::move(variable);
      return;
    }
  }
  if (board.variables.size() < limits::kVariables) board.variables.push_back(std::move(variable));
}

void DecodeDisk(Reader &in, BoardConfig &board) {
  DiskConfig disk;
  disk.interface = DiskInterface(in.U8() % 6);
  if (disk.interface == DiskInterface::kOther) disk.interface_guid = in.ReadGuid();
  disk.channel = in.U32();
  size_t model = in.U8() % (limits::kDiskModelLength + 1);
  for (size_t i = 0; i < model; i++) disk.model.push_back(char(0x20 + in.U8() % 95));
  disk.lba48 = in.Flag();
  disk.sectors = in.U64();
  if (!disk.lba48) disk.sectors &= 0xFFFFFFFF;
  disk.logical_sector_bytes = 512 + 2 * uint32_t(in.U16() % 32768);
  disk.atapi = in.Flag();
  disk.device_path = DevicePathShape(in.U8() % 5);
  if (disk.device_path == DevicePathShape::kNodeList) {
    size_t nodes = in.U8() % limits::kDevicePathNodes;  // and the end node
    for (size_t i = 0; i < nodes; i++) {
      DevicePathNodeKind node{in.U8(), in.U8()};
      if (node.type == 0x7F && node.subtype == 0xFF) node.subtype = 0x01;  // only the last may end it
      disk.device_path_nodes.push_back(node);
    }
    disk.device_path_nodes.push_back({0x7F, 0xFF});
  }
  if (in.Flag()) {
    std::array<uint8_t, 512> identify{};
    for (uint8_t &byte : identify) byte = in.U8();
    disk.identify = identify;
  }
  disk.fail = DiskFailure(in.U8() % 5);
  if (board.disks.size() < limits::kDisks) board.disks.push_back(std::move(disk));
}

// The images with an unload handler.
bool IsUnloadable(const std::string &name) { return name == "SataPortPageDxe"; }

void DecodeBoot(Reader &in, BoardConfig &board) {
  BootConfig &boot = board.boot;
  boot.order.clear();
  size_t count = in.U8() % (kDriverImageNames.size() + 1);
  for (size_t i = 0; i < count; i++) {
    std::string name(kDriverImageNames[in.U8() % kDriverImageNames.size()]);
    if (std::find(boot.order.begin(), boot.order.end(), name) == boot.order.end()) boot.order.push_back(name);
  }
  boot.dispatch = in.Flag() ? DispatchMode::kShell : DispatchMode::kDependencies;
  boot.ready_to_boot = in.U8() % (kMostReadyToBoot + 1);
  uint8_t unload = in.U8();  // bit i: unload the i-th image of the order, in order
  boot.unload.clear();
  for (size_t i = 0; i < boot.order.size(); i++) {
    // Only the images that can be unloaded are asked: a refusal is reported as a fault of the
    // board, not of the driver.
    if (((unload >> i) & 1) && IsUnloadable(boot.order[i])) boot.unload.push_back(boot.order[i]);
  }
  boot.resets = in.U8() % (kMostResets + 1);
}

}  // namespace

BoardConfig DecodeBoard(const uint8_t *data, size_t size) {
  static const std::vector<Guid> kProtocols = PlatformProtocols();
  Reader in(data, size);
  BoardConfig board;
  board.name = "fuzz";
  while (!in.done()) {
    switch (in.U8() % kRecordKinds) {
      case kPlatformRecord: {
        PlatformInfo &p = board.platform;
        p.board_type_word = in.U32();
        p.board_signature = in.U32();
        p.console_output = in.U32();
        p.address_width_40bit = in.U32();
        p.socket_count = in.U32();
        p.socket_hint = in.U8();
        p.chip_variant = in.U32();
        break;
      }
      case kConsoleRecord:
        board.console = ConsoleSettings{in.U8(), in.U8(), in.U8(), in.U8()};
        // Stop-bits code 2 asks for 1.5 stop bits, which the PL011 refuses: it stays off as
        // designed and every console byte waits out its bound, seconds a boot. The scenario
        // tests cover it; here it reads as one stop bit.
        if (board.console->stop_bits == 2) board.console->stop_bits = 1;
        break;
      case kMemoryWordRecord: {
        uint8_t which = in.U8();
        uint64_t address = which < std::size(kKnownWordAddresses) ? kKnownWordAddresses[which] : in.U64() & ~uint64_t(3);
        uint32_t value = in.U32();
        if (WindowOverlapping(address) != nullptr) break;
        if (board.memory_words.size() < limits::kMemoryWords || board.memory_words.count(address) != 0) {
          board.memory_words[address] = value;
        }
        break;
      }
      case kClockRecord: {
        ClockConfig &clock = board.clock;
        clock.unreadable = in.Flag();
        clock.time.year = uint16_t(1900 + in.U16() % 8100);
        clock.time.month = uint8_t(1 + in.U8() % 12);
        clock.time.day = uint8_t(1 + in.U8() % 28);
        clock.time.hour = in.U8() % 24;
        clock.time.minute = in.U8() % 60;
        clock.time.second = in.U8() % 60;
        clock.time.nanosecond = in.U32() % 1000000000;
        uint16_t offset = in.U16();
        if (offset & 0x8000) {
          clock.time.utc_offset_minutes = int16_t(int(offset % 2881) - 1440);
        } else {
          clock.time.utc_offset_minutes.reset();
        }
        break;
      }
      case kUartRecord:
        // A stuck UART is left to the scenario tests: every console byte then waits out its
        // bound, which makes one boot take seconds. The record still reads its byte.
        (void)in.Flag();
        break;
      case kBmcRecord:
        board.bmc.present = in.Flag();
        board.bmc.transport_error = in.Flag();
        break;
      case kPcdRecord:
        board.pcd.first_login_warning_enable = in.Flag();
        board.pcd.oem_boot_flag = in.Flag();
        board.pcd.dhcp6_duid_type = in.U16();
        board.pcd.dhcp_retry_count = in.U8();
        break;
      case kVariableRecord:
        DecodeVariable(in, board);
        break;
      case kDiskRecord:
        DecodeDisk(in, board);
        break;
      case kUsbRecord: {
        UsbDeviceConfig usb;
        usb.vendor = in.U16();
        usb.product = in.U16();
        usb.fail = UsbFailure(in.U8() % 3);
        if (board.usb_devices.size() < limits::kUsbDevices) board.usb_devices.push_back(usb);
        break;
      }
      case kChannelRecord: {
        MemoryChannelConfig channel;
        channel.socket = in.U8() % 3;
        channel.channel = in.U8() % 8;
        uint8_t fitted = in.U8();
        for (uint8_t slot = 0; slot < limits::kDimmsPerChannel; slot++) {
          uint8_t width = in.U8();
          if ((fitted >> slot) & 1) channel.dimms.push_back({slot, width});
        }
        if (!board.memory_map) board.memory_map.emplace();
        auto &channels = board.memory_map->channels;
        auto same = std::find_if(channels.begin(), channels.end(), [&](const MemoryChannelConfig &other) {
          return other.socket == channel.socket && other.channel == channel.channel;
        });
        if (same != channels.end()) *same = channel; else channels.push_back(channel);
        break;
      }
      case kRegionRecord: {
        MemoryRegionConfig region;
        region.socket = in.U8() % 3;
        region.index = in.U8() % 8;
        region.base = in.U64();
        region.size = in.U64();
        if (!board.memory_map) board.memory_map.emplace();
        auto &regions = board.memory_map->regions;
        auto same = std::find_if(regions.begin(), regions.end(), [&](const MemoryRegionConfig &other) {
          return other.socket == region.socket && other.index == region.index;
        });
        if (same != regions.end()) *same = region; else regions.push_back(region);
        break;
      }
      case kSetupRecord:
        board.setup.main_formset = in.Flag();
        board.setup.enter = in.U8() % (kMostSetupEntries + 1);
        break;
      case kBootRecord:
        DecodeBoot(in, board);
        break;
      case kProtocolRecord: {
        uint8_t which = in.U8();
        uint8_t how = in.U8() % 3;  // 0: installed as usual, 1: withheld, 2: installed late
        if (kProtocols.empty()) break;
        const Guid &guid = kProtocols[which % kProtocols.size()];
        auto drop = [&](std::vector<Guid> &list) { list.erase(std::remove(list.begin(), list.end(), guid), list.end()); };
        drop(board.protocols.withhold);
        drop(board.protocols.after_first_round);
        if (how == 1) board.protocols.withhold.push_back(guid);
        if (how == 2) board.protocols.after_first_round.push_back(guid);
        break;
      }
      case kFailRecord: {
        auto services = KnownServiceNames();
        std::string service(services[in.U16() % services.size()]);
        uint32_t call = 1 + in.U16() % kMostFailCall;
        // As the fault sweep holds: these cannot fail when handed what the firmware got from
        // the platform, and failing them tests the emulator's invention, not the drivers.
        if (service == "FreePool" || service == "CloseEvent" || service == "RemovePackageList") break;
        std::vector<uint32_t> &calls = board.fail[service];
        auto at = std::lower_bound(calls.begin(), calls.end(), call);
        if ((at == calls.end() || *at != call) && calls.size() < limits::kFailCallsPerService) calls.insert(at, call);
        if (board.fail.size() > limits::kFailServices) board.fail.erase(service);
        break;
      }
      case kMemoryMapRecord:
        if (!board.memory_map) board.memory_map.emplace();
        break;
      case kBmcAnswerRecord: {
        BmcAnswerConfig answer;
        answer.request = 1 + in.U8();
        uint8_t what = in.U8();  // bit 0: a completion code follows, bit 1: a length
        uint8_t completion = in.U8(), length = in.U8();
        if (what & 1) answer.completion = completion;
        if (what & 2) answer.length = uint8_t(length == 0 ? 1 : length);
        auto &answers = board.bmc.answers;
        auto same = std::find_if(answers.begin(), answers.end(),
                                 [&](const BmcAnswerConfig &other) { return other.request == answer.request; });
        if (same != answers.end()) *same = answer; else answers.push_back(answer);
        break;
      }
    }
  }
  return board;
}

std::vector<uint8_t> EncodeBoard(const BoardConfig &board) {
  static const std::vector<Guid> kProtocols = PlatformProtocols();
  Writer out;
  const PlatformInfo &p = board.platform;
  out.U8(kPlatformRecord);
  out.U32(p.board_type_word), out.U32(p.board_signature), out.U32(p.console_output);
  out.U32(p.address_width_40bit), out.U32(p.socket_count), out.U8(p.socket_hint), out.U32(p.chip_variant);
  if (board.console) {
    out.U8(kConsoleRecord);
    out.U8(board.console->baud_code), out.U8(board.console->data_bits);
    out.U8(board.console->parity), out.U8(board.console->stop_bits);
  }
  for (const auto &[address, value] : board.memory_words) {
    out.U8(kMemoryWordRecord);
    auto known = std::find(std::begin(kKnownWordAddresses), std::end(kKnownWordAddresses), address);
    if (known != std::end(kKnownWordAddresses)) {
      out.U8(uint8_t(known - std::begin(kKnownWordAddresses)));
    } else {
      out.U8(kAnyAddress), out.U64(address);
    }
    out.U32(value);
  }
  const ClockConfig &clock = board.clock;
  out.U8(kClockRecord);
  out.Flag(clock.unreadable), out.U16(uint16_t(clock.time.year - 1900)), out.U8(uint8_t(clock.time.month - 1));
  out.U8(uint8_t(clock.time.day - 1)), out.U8(clock.time.hour), out.U8(clock.time.minute), out.U8(clock.time.second);
  out.U32(clock.time.nanosecond);
  if (clock.time.utc_offset_minutes) {
    // 0x8000 is 1077 modulo 2881: add what takes it to the offset's place.
    out.U16(uint16_t(0x8000 + (*clock.time.utc_offset_minutes + 1440 - 1077 + 2881) % 2881));
  } else {
    out.U16(0);
  }
  out.U8(kBmcRecord), out.Flag(board.bmc.present), out.Flag(board.bmc.transport_error);
  for (const BmcAnswerConfig &answer : board.bmc.answers) {
    if (answer.request == 0 || answer.request > 256) continue;
    out.U8(kBmcAnswerRecord), out.U8(uint8_t(answer.request - 1));
    out.U8(uint8_t((answer.completion ? 1 : 0) | (answer.length ? 2 : 0)));
    out.U8(answer.completion.value_or(0)), out.U8(answer.length.value_or(0));
  }
  out.U8(kPcdRecord), out.Flag(board.pcd.first_login_warning_enable), out.Flag(board.pcd.oem_boot_flag);
  out.U16(board.pcd.dhcp6_duid_type), out.U8(board.pcd.dhcp_retry_count);
  for (const VariableConfig &variable : board.variables) {
    out.U8(kVariableRecord);
    const auto &known = KnownVariables();
    auto which = std::find_if(known.begin(), known.end(), [&](const KnownVariable &k) {
      return k.name == variable.name && k.guid == variable.guid;
    });
    if (which != known.end()) {
      out.U8(uint8_t(which - known.begin()));
    } else {
      out.U8(kOtherVariable), out.U8(uint8_t(variable.name.size() - 1));
      for (char c : variable.name) out.U8(uint8_t(uint8_t(c) - 0x21));
      out.WriteGuid(variable.guid);
    }
    out.U32(variable.attributes), out.U16(uint16_t(variable.data.size() - 1));
    for (uint8_t byte : variable.data) out.U8(byte);
  }
  for (const DiskConfig &disk : board.disks) {
    out.U8(kDiskRecord), out.U8(uint8_t(disk.interface));
    if (disk.interface == DiskInterface::kOther) out.WriteGuid(disk.interface_guid);
    out.U32(disk.channel), out.U8(uint8_t(disk.model.size()));
    for (char c : disk.model) out.U8(uint8_t(c - 0x20));
    out.Flag(disk.lba48), out.U64(disk.sectors), out.U16(uint16_t((disk.logical_sector_bytes - 512) / 2));
    out.Flag(disk.atapi), out.U8(uint8_t(disk.device_path));
    if (disk.device_path == DevicePathShape::kNodeList) {
      out.U8(uint8_t(disk.device_path_nodes.size() - 1));
      for (size_t i = 0; i + 1 < disk.device_path_nodes.size(); i++) {
        out.U8(disk.device_path_nodes[i].type), out.U8(disk.device_path_nodes[i].subtype);
      }
    }
    out.Flag(disk.identify.has_value());
    if (disk.identify) {
      for (uint8_t byte : *disk.identify) out.U8(byte);
    }
    out.U8(uint8_t(disk.fail));
  }
  for (const UsbDeviceConfig &usb : board.usb_devices) {
    out.U8(kUsbRecord), out.U16(usb.vendor), out.U16(usb.product), out.U8(uint8_t(usb.fail));
  }
  if (board.memory_map) {
    out.U8(kMemoryMapRecord);
    for (const MemoryChannelConfig &channel : board.memory_map->channels) {
      out.U8(kChannelRecord), out.U8(channel.socket), out.U8(channel.channel);
      uint8_t fitted = 0;
      std::array<uint8_t, limits::kDimmsPerChannel> widths{};
      for (const DimmConfig &dimm : channel.dimms) {
        fitted |= uint8_t(1 << dimm.slot);
        widths[dimm.slot] = dimm.width;
      }
      out.U8(fitted);
      for (uint8_t width : widths) out.U8(width);
    }
    for (const MemoryRegionConfig &region : board.memory_map->regions) {
      out.U8(kRegionRecord), out.U8(region.socket), out.U8(region.index), out.U64(region.base), out.U64(region.size);
    }
  }
  out.U8(kSetupRecord), out.Flag(board.setup.main_formset), out.U8(uint8_t(std::min(board.setup.enter, kMostSetupEntries)));
  out.U8(kBootRecord), out.U8(uint8_t(board.boot.order.size()));
  uint8_t unload = 0;
  for (size_t i = 0; i < board.boot.order.size(); i++) {
    auto index = std::find(kDriverImageNames.begin(), kDriverImageNames.end(), board.boot.order[i]);
    out.U8(uint8_t(index - kDriverImageNames.begin()));
    if (std::find(board.boot.unload.begin(), board.boot.unload.end(), board.boot.order[i]) != board.boot.unload.end()) {
      unload |= uint8_t(1 << i);
    }
  }
  out.Flag(board.boot.dispatch == DispatchMode::kShell);
  out.U8(uint8_t(std::min(board.boot.ready_to_boot, kMostReadyToBoot))), out.U8(unload);
  out.U8(uint8_t(std::min(board.boot.resets, kMostResets)));
  auto protocol = [&](const Guid &guid, uint8_t how) {
    auto index = std::find(kProtocols.begin(), kProtocols.end(), guid);
    if (index != kProtocols.end()) out.U8(kProtocolRecord), out.U8(uint8_t(index - kProtocols.begin())), out.U8(how);
  };
  for (const Guid &guid : board.protocols.withhold) protocol(guid, 1);
  for (const Guid &guid : board.protocols.after_first_round) protocol(guid, 2);
  auto services = KnownServiceNames();
  for (const auto &[service, calls] : board.fail) {
    auto index = std::find(services.begin(), services.end(), service);
    if (index == services.end()) continue;
    for (uint32_t call : calls) {
      if (call == 0 || call > kMostFailCall) continue;
      out.U8(kFailRecord), out.U16(uint16_t(index - services.begin())), out.U16(uint16_t(call - 1));
    }
  }
  return out.bytes;
}

}  // namespace boardsim::fuzz
