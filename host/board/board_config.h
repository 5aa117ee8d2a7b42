// Everything a board file can say, with the documented defaults in place for whatever it leaves
// out. The reader fills these; the emulator builds the board from them. No logic lives here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_kind.h"

namespace boardsim {

// The driver images a board can load, in the dispatch order a board gets by default.
inline constexpr std::array<std::string_view, 8> kDriverImageNames = {
    "BootRecordSeedDxe", "PinDirectionDxe",      "ModemProbeDxe",     "NetBootTuningDxe",
    "DimmBusReportDxe",  "AddressWidthCheckDxe", "PasswordNoticeDxe", "SataPortPageDxe"};

// A GUID in EFI_GUID memory order: Data1, Data2 and Data3 little-endian, then the eight bytes of
// Data4 as written. This is the form firmware compares, so the services can use it directly.
struct Guid {
  std::array<uint8_t, 16> bytes{};
  friend bool operator==(const Guid &, const Guid &) = default;
};

// [platform]: words of the platform information block, stored as the firmware will read them.
struct PlatformInfo {
  uint32_t board_type_word = 0xFF;   // only the low byte is the board type; 0xFF: unidentified
  uint32_t board_signature = 0;      // 0x3B3B3B3B: signature present (file: true)
  uint32_t console_output = 1;       // 0 silences the console
  uint32_t address_width_40bit = 0;  // 0x5A5A5A5A arms the 40-bit check (file: true)
  uint32_t socket_count = 0;         // 0: not recorded
  uint8_t socket_hint = 0;           // 0x55: one socket, 0xAA: two, else no hint
  uint32_t chip_variant = 0;
};

// [console]: the console settings bytes. A board without the table has the settings marker at
// 0xFF ("no settings"); a board with it has the marker at 0x00 and these bytes. Any byte value is
// kept, since the console code must cope with nonsense such as 0 data bits.
struct ConsoleSettings {
  uint8_t baud_code = 0;
  uint8_t data_bits = 8;
  uint8_t parity = 1;
  uint8_t stop_bits = 1;
};

// A TOML date-time as GetTime should report it.
struct ClockTime {
  uint16_t year = 2024;  // 1900..9999, the range EFI_TIME allows
  uint8_t month = 3;
  uint8_t day = 5;
  uint8_t hour = 7;
  uint8_t minute = 8;
  uint8_t second = 9;
  uint32_t nanosecond = 0;
  std::optional<int16_t> utc_offset_minutes;  // set only when the file gives an offset
};

// [uart]: how the console UARTs behave.
struct UartConfig {
  // Neither UART ever sends: the PL011's transmit FIFO fills and stays full, the 16550 never
  // reports its transmitter empty. Bytes written to a stuck UART never reach the console.
  bool stuck = false;
};

// [clock]
struct ClockConfig {
  ClockTime time;
  bool unreadable = false;  // GetTime fails; wins over `time` when both are given
};

// [[bmc.answer]]: what the BMC answers to one request in place of its own answer.
struct BmcAnswerConfig {
  uint32_t request = 1;                   // the request's number, from 1, over every boot of the board
  std::optional<uint8_t> completion;      // the completion code; none: the BMC's own
  std::optional<uint8_t> length;          // response bytes with the completion code, 1..255: the
                                          // BMC's own cut short or padded with zeros; none: its own
};

// [bmc]
struct BmcConfig {
  bool present = true;           // the IPMI transport protocol is installed
  bool transport_error = false;  // every SendCommand returns EFI_DEVICE_ERROR
  std::vector<BmcAnswerConfig> answers;  // by request number, no number twice
};

// [pcd]: dynamic PCDs at start, one field per PCD the drivers use.
struct PcdValues {
  bool first_login_warning_enable = true;  // PcdFirstLoginWarningEnable
  bool oem_boot_flag = false;              // PcdOemBootFlag
  uint16_t dhcp6_duid_type = 0;            // PcdDhcp6DuidType
  uint8_t dhcp_retry_count = 0;            // PcdDhcpRetryCount
};

// [[variable]]: a UEFI variable present at start. All four keys are required.
struct VariableConfig {
  std::string name;  // UTF-8 of a UCS-2 name: no NUL, nothing outside the Basic Multilingual Plane
  Guid guid;
  uint32_t attributes = 0;
  std::vector<uint8_t> data;  // at least one byte: UEFI has no empty variables
};

enum class DiskInterface { kAhci, kIde, kScsi, kUsb, kNvme, kOther };

// The device path on a disk handle: a named shape, or the node kinds listed in the file.
enum class DevicePathShape { kPciSata, kMessagingSata, kNoSata, kEndOnly, kNodeList };

struct DevicePathNodeKind {
  uint8_t type = 0;
  uint8_t subtype = 0;
  friend bool operator==(const DevicePathNodeKind &, const DevicePathNodeKind &) = default;
};

// Which disk call fails: none, opening disk-info, opening the device path, WhichIde, Identify.
enum class DiskFailure { kNone, kDiskInfo, kDevicePath, kWhichIde, kIdentify };

// [[disk]]: a disk handle with the disk-info protocol and a device path. Every key is optional.
struct DiskConfig {
  DiskInterface interface = DiskInterface::kAhci;
  Guid interface_guid;  // the disk-info interface GUID when `interface` is kOther
  uint32_t channel = 0;  // IdeChannel reported by WhichIde
  std::string model;     // printable ASCII, at most 40; IDENTIFY pads it with spaces
  uint64_t sectors = 0;  // at most 0xFFFFFFFF without lba48 (words 60-61 hold it then)
  bool lba48 = true;
  uint32_t logical_sector_bytes = 512;  // even and at least 512
  bool atapi = false;
  DevicePathShape device_path = DevicePathShape::kPciSata;
  std::vector<DevicePathNodeKind> device_path_nodes;  // kNodeList only; the last is {0x7F, 0xFF}
  std::optional<std::array<uint8_t, 512>> identify;   // raw IDENTIFY data overriding the fields
  DiskFailure fail = DiskFailure::kNone;
};

enum class UsbFailure { kNone, kOpen, kDescriptor };

// [[usb]]: a USB device with the USB I/O protocol. vendor and product are required.
struct UsbDeviceConfig {
  uint16_t vendor = 0;
  uint16_t product = 0;
  UsbFailure fail = UsbFailure::kNone;
};

struct DimmConfig {
  uint8_t slot = 0;   // 0 or 1
  uint8_t width = 0;  // data-width code, passed to the BMC unchanged
};

// [[memory_map.channel]]: a present channel; a listed DIMM is a fitted one.
struct MemoryChannelConfig {
  uint8_t socket = 0;   // 0..2
  uint8_t channel = 0;  // socket-local index 0..7
  std::vector<DimmConfig> dimms;
};

// [[memory_map.region]]: one entry of a socket's region table.
struct MemoryRegionConfig {
  uint8_t socket = 0;  // 0..2
  uint8_t index = 0;   // 0..7
  uint64_t base = 0;
  uint64_t size = 0;
};

// [memory_map]: the memory information HOB. Entries are kept in file order.
struct MemoryMapConfig {
  std::vector<MemoryChannelConfig> channels;
  std::vector<MemoryRegionConfig> regions;
};

// [setup]
struct SetupConfig {
  bool main_formset = false;  // the main-formset protocol exists when drivers load
  uint32_t enter = 0;         // times setup is entered after dispatch
};

// How the drivers of [boot] order are started.
enum class DispatchMode {
  kDependencies,  // as the DXE dispatcher does: round after round, each once its dependency holds
  kShell,         // as the shell's load does: one after the other, no dependency evaluated
};

// [boot]
struct BootConfig {
  std::vector<std::string> order{kDriverImageNames.begin(), kDriverImageNames.end()};
  DispatchMode dispatch = DispatchMode::kDependencies;
  uint32_t ready_to_boot = 1;       // times ReadyToBoot is signalled
  std::vector<std::string> unload;  // images unloaded at the end, in this order
  uint32_t resets = 0;              // resets after the boot, each followed by another boot
  ImageKind images = ImageKind::kHost;  // which build of the drivers runs
};

// [protocols]: platform protocols by GUID, each named in the file by its global name.
struct ProtocolPlan {
  std::vector<Guid> withhold;           // never installed
  std::vector<Guid> after_first_round;  // installed once the first dispatch round is over
};

// [fail] and --fail: service name -> the 1-based calls of it that fail, ascending, no repeats.
using FailPlan = std::map<std::string, std::vector<uint32_t>>;

struct BoardConfig {
  std::string name;  // free text for reports; empty when the file gives none
  PlatformInfo platform;
  std::optional<ConsoleSettings> console;
  std::map<uint64_t, uint32_t> memory_words;  // [memory_words]: address -> 32-bit value
  UartConfig uart;
  ClockConfig clock;
  BmcConfig bmc;
  PcdValues pcd;
  std::vector<VariableConfig> variables;
  std::vector<DiskConfig> disks;
  std::vector<UsbDeviceConfig> usb_devices;
  std::optional<MemoryMapConfig> memory_map;  // absent: no memory information HOB
  SetupConfig setup;
  BootConfig boot;
  ProtocolPlan protocols;
  FailPlan fail;
};

}  // namespace boardsim
