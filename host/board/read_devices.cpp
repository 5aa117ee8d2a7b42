/*
 * Turns the disk and USB entries of a board description, already parsed from TOML, into config
 * values. The two functions at the end walk an array and hand each element to a reader for one
 * entry, which passes the keys with several spellings or extra rules to small helpers. The disk
 * helpers write into the DiskConfig given by reference. Bad input ends in Refuse with the path of
 * the offending value, and the code after such a call relies on it not returning. Optional keys
 * left out keep the defaults of the config type.
 */
#include <algorithm>
#include <utility>

#include "board_limits.h"
#include "board_sections.h"
#include "guid_text.h"
#include "hex_text.h"
#include "toml_fields.h"

namespace boardsim::board_file {
namespace {

// Looks `word` up in a table of (word, value) pairs; refuses with the list of words otherwise.
template <typename T, size_t N>
T ReadWord(const toml::node &node, const std::string &path,
           const std::pair<std::string_view, T> (&words)[N]) {
  std::string text = ReadString(node, path);
  // The list for the refusal is built while searching, so it is complete only when no word
  // matched. For kUsbFailures it reads "", "open", "descriptor".
  std::string expected;
  for (const auto &[word, value] : words) {
    if (text == word) return value;
    expected += (expected.empty() ? "\"" : ", \"") + std::string(word) + "\"";
  }
  // No return follows, so this function is only well defined because Refuse does not come back.
  Refuse(node, path, "expected one of " + expected);
}

// kOther has no word here: ReadInterface sets it when the text is a GUID instead.
constexpr std::pair<std::string_view, DiskInterface> kInterfaces[] = {
    {"ahci", DiskInterface::kAhci}, {"ide", DiskInterface::kIde}, {"scsi", DiskInterface::kScsi},
    {"usb", DiskInterface::kUsb},   {"nvme", DiskInterface::kNvme}};

// kNodeList has no word here, since ReadDevicePath chooses it when the value is a list.
constexpr std::pair<std::string_view, DevicePathShape> kDevicePathShapes[] = {
    {"pci-sata", DevicePathShape::kPciSata},
    {"messaging-sata", DevicePathShape::kMessagingSata},
    {"no-sata", DevicePathShape::kNoSata},
    {"end-only", DevicePathShape::kEndOnly}};

constexpr std::pair<std::string_view, DiskFailure> kDiskFailures[] = {
    {"", DiskFailure::kNone},
    {"disk-info", DiskFailure::kDiskInfo},
    {"device-path", DiskFailure::kDevicePath},
    {"which-ide", DiskFailure::kWhichIde},
    {"identify", DiskFailure::kIdentify}};

constexpr std::pair<std::string_view, UsbFailure> kUsbFailures[] = {
    {"", UsbFailure::kNone}, {"open", UsbFailure::kOpen}, {"descriptor", UsbFailure::kDescriptor}};

constexpr DevicePathNodeKind kEndOfPath{0x7F, 0xFF};

// Words are matched first and exactly, so "AHCI" in capitals is tried as a GUID. ReadWord does not
// fit here because it would refuse text that is not in the table. interface_guid is written only
// on the GUID branch, together with kOther.
void ReadInterface(const toml::node &node, const std::string &path, DiskConfig &disk) {
  std::string text = ReadString(node, path);
  for (const auto &[word, value] : kInterfaces) {
    if (text == word) {
      disk.interface = value;
      return;
    }
  }
  if (!ParseGuid(text, disk.interface_guid))
    Refuse(node, path, "expected ahci, ide, scsi, usb, nvme or an interface GUID");
  disk.interface = DiskInterface::kOther;
}

// Accepts two forms: a string picks a named shape, and a list spells out the path node by node and
// is stored in device_path_nodes.
void ReadDevicePath(const toml::node &node, const std::string &path, DiskConfig &disk) {
  if (node.is_string()) {
    disk.device_path = ReadWord(node, path, kDevicePathShapes);
    return;
  }
  // Tested before ReadArray so that the message can name both accepted forms.
  if (!node.is_array())
    Refuse(node, path, "expected pci-sata, messaging-sata, no-sata, end-only or a list of [type, subtype]");
  // The end node is an element of the list too, so it takes up one place within the limit.
  const toml::array &nodes = ReadArray(node, path, limits::kDevicePathNodes, "device path nodes");
  std::vector<DevicePathNodeKind> kinds;
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string node_path = IndexPath(path, i);
    const toml::array &pair = ReadArray(nodes[i], node_path, 2, "numbers");
    // A one-number entry has to be stopped here, before pair[1] is read.
    if (pair.size() != 2) Refuse(nodes[i], node_path, "a node is written [type, subtype]");
    // The upper bound of 0xFF keeps the casts to uint8_t from dropping bits.
    kinds.push_back({static_cast<uint8_t>(ReadUnsigned(pair[0], IndexPath(node_path, 0), 0, 0xFF)),
                     static_cast<uint8_t>(ReadUnsigned(pair[1], IndexPath(node_path, 1), 0, 0xFF))});
    // Firmware stops at the end-of-path node, so nothing may follow it.
    if (kinds.back() == kEndOfPath && i + 1 != nodes.size())
      Refuse(nodes[i], node_path, "[0x7F, 0xFF] ends the path; only the last node may be it");
  }
  // The empty test must come first, because back() on an empty vector is undefined. A list holding
  // just [0x7F, 0xFF] passes and gives a path with only its end node.
  if (kinds.empty() || kinds.back() != kEndOfPath)
    Refuse(node, path, "a node list must end with [0x7F, 0xFF]");
  disk.device_path = DevicePathShape::kNodeList;
  disk.device_path_nodes = std::move(kinds);
}

void ReadModel(const toml::node &node, const std::string &path, DiskConfig &disk) {
  std::string model = ReadString(node, path);
  // size() counts bytes, which equals characters for the text accepted here, as the next check
  // lets through only 0x20 to 0x7E. Bytes of a UTF-8 character fail that check whether char is
  // signed (they are negative) or unsigned (they are above 0x7E). An empty model passes both
  // checks.
  if (model.size() > limits::kDiskModelLength)
    Refuse(node, path, "at most " + std::to_string(limits::kDiskModelLength) + " characters allowed");
  // Other bytes can still be given through `identify`.
  if (!std::all_of(model.begin(), model.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
    Refuse(node, path, "the model is printable ASCII");
  disk.model = std::move(model);
}

void ReadIdentify(const toml::node &node, const std::string &path, DiskConfig &disk) {
  std::vector<uint8_t> bytes;
  std::string hex_error;
  // ParseHexBytes reports what is wrong through hex_error, which becomes the text of the refusal.
  if (!ParseHexBytes(ReadString(node, path), bytes, hex_error)) Refuse(node, path, hex_error);
  if (bytes.empty()) return;  // "" means: build IDENTIFY from the other keys
  // The copy below has no bound of its own, so it depends on this exact length.
  if (bytes.size() != 512)
    Refuse(node, path, "IDENTIFY data is 512 bytes, found " + std::to_string(bytes.size()));
  // The optional needs a value before the copy can write through it.
  disk.identify.emplace();
  std::copy(bytes.begin(), bytes.end(), disk.identify->begin());
}

// The list given to TableFields names the keys read below; a new key has to be added in both
// places.
DiskConfig ReadDisk(const toml::node &node, const std::string &path) {
  TableFields fields(node, path,
                     {"interface", "channel", "model", "sectors", "lba48", "logical_sector_bytes",
                      "atapi", "device_path", "identify", "fail"});
  DiskConfig disk;
  if (const toml::node *value = fields.Find("interface"))
    ReadInterface(*value, fields.PathOf("interface"), disk);
  fields.ReadUnsigned("channel", disk.channel);
  if (const toml::node *value = fields.Find("model")) ReadModel(*value, fields.PathOf("model"), disk);
  // Must be read before sectors, whose upper limit depends on it.
  fields.ReadBool("lba48", disk.lba48);
  if (const toml::node *value = fields.Find("sectors")) {
    // TOML integers are signed 64-bit, hence INT64_MAX as the top of the range.
    disk.sectors = ReadUnsigned(*value, fields.PathOf("sectors"), 0, INT64_MAX);
    // 0xFFFFFFFF sectors pass without lba48, while 0x100000000 needs it. The check runs only when
    // sectors is given.
    if (!disk.lba48 && disk.sectors > UINT32_MAX)
      Refuse(*value, fields.PathOf("sectors"), "without lba48 the count must fit words 60-61 (0xFFFFFFFF)");
  }
  if (const toml::node *value = fields.Find("logical_sector_bytes")) {
    // The upper bound is 0xFFFFFFFE, the largest even 32-bit number. A size of 520 passes as 260
    // words, whereas 513 is inside the range but refused as odd.
    disk.logical_sector_bytes = static_cast<uint32_t>(
        ReadUnsigned(*value, fields.PathOf("logical_sector_bytes"), 512, UINT32_MAX - 1));
    // Words 117-118 count the logical sector in 16-bit words.
    if (disk.logical_sector_bytes % 2 != 0)
      Refuse(*value, fields.PathOf("logical_sector_bytes"), "a logical sector is a whole number of 16-bit words");
  }
  fields.ReadBool("atapi", disk.atapi);
  if (const toml::node *value = fields.Find("device_path"))
    ReadDevicePath(*value, fields.PathOf("device_path"), disk);
  if (const toml::node *value = fields.Find("identify"))
    ReadIdentify(*value, fields.PathOf("identify"), disk);
  if (const toml::node *value = fields.Find("fail"))
    disk.fail = ReadWord(*value, fields.PathOf("fail"), kDiskFailures);
  return disk;
}

// vendor and product are required and may be any 16-bit number, including 0; only fail may be left
// out.
UsbDeviceConfig ReadUsbDevice(const toml::node &node, const std::string &path) {
  TableFields fields(node, path, {"vendor", "product", "fail"});
  UsbDeviceConfig device;
  device.vendor = static_cast<uint16_t>(
      ReadUnsigned(fields.Require("vendor"), fields.PathOf("vendor"), 0, 0xFFFF));
  device.product = static_cast<uint16_t>(
      ReadUnsigned(fields.Require("product"), fields.PathOf("product"), 0, 0xFFFF));
  if (const toml::node *value = fields.Find("fail"))
    device.fail = ReadWord(*value, fields.PathOf("fail"), kUsbFailures);
  return device;
}

}  // namespace

// Disks keep the order of the file, and entries are not compared with each other, so two equal
// ones give two disks.
std::vector<DiskConfig> ReadDisks(const toml::node &node) {
  const toml::array &array = ReadArray(node, "disk", limits::kDisks, "disks");
  std::vector<DiskConfig> disks;
  for (size_t i = 0; i < array.size(); ++i) disks.push_back(ReadDisk(array[i], IndexPath("disk", i)));
  return disks;
}

// As with disks, order is kept and repeats are allowed: two devices may share vendor and product.
std::vector<UsbDeviceConfig> ReadUsbDevices(const toml::node &node) {
  const toml::array &array = ReadArray(node, "usb", limits::kUsbDevices, "USB devices");
  std::vector<UsbDeviceConfig> devices;
  for (size_t i = 0; i < array.size(); ++i)
    devices.push_back(ReadUsbDevice(array[i], IndexPath("usb", i)));
  return devices;
}

}  // namespace boardsim::board_file
