/*
 * Lays out a disk's device path as the bytes of consecutive nodes. BuildDiskDevicePath turns the
 * configured shape into a list of node kinds, and AppendNode adds each to the end of the buffer
 * with the size StandardLength gives. The disk's channel goes into SATA and ATAPI nodes, while
 * ACPI and PCI nodes are the same for every disk.
 */
#include "disk_device_path.h"

#include <uefi/device_path_nodes.h>

namespace boardsim {
namespace {

// The onboard AHCI controller's PCI device and function.
constexpr uint8_t kAhciPciDevice = 0x11;
constexpr uint8_t kAhciPciFunction = 0x0;

// The length includes the 4-byte header. A kind that AppendNode gives a body needs its own entry
// here: the fallback has room for the header alone, and the body would be written past the node.
uint16_t StandardLength(DevicePathNodeKind kind) {
  if (kind.type == ACPI_DEVICE_PATH && kind.subtype == ACPI_DP) return sizeof(ACPI_HID_DEVICE_PATH);
  if (kind.type == HARDWARE_DEVICE_PATH && kind.subtype == HW_PCI_DP) return sizeof(PCI_DEVICE_PATH);
  if (kind.type == MESSAGING_DEVICE_PATH) {
    switch (kind.subtype) {
    case MSG_ATAPI_DP: return sizeof(ATAPI_DEVICE_PATH);
    case MSG_SCSI_DP: return sizeof(SCSI_DEVICE_PATH);
    case MSG_USB_DP: return sizeof(USB_DEVICE_PATH);
    case MSG_SATA_DP: return sizeof(SATA_DEVICE_PATH);
    case MSG_NVME_NAMESPACE_DP: return sizeof(NVME_NAMESPACE_DEVICE_PATH);
    default: break;
    }
  }
  return sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

void AppendNode(std::vector<uint8_t> &path, DevicePathNodeKind kind, const DiskConfig &disk) {
  uint16_t length = StandardLength(kind);
  size_t at = path.size();
  // The new bytes are zero, so fields not set below stay zero. The node pointer is taken after
  // this because growing can move the buffer.
  path.resize(at + length);
  uint8_t *node = &path[at];
  node[0] = kind.type;
  node[1] = kind.subtype;
  // The length goes low byte first: a 10-byte SATA node gets 0x0A, then 0x00.
  node[2] = uint8_t(length);
  node[3] = uint8_t(length >> 8);
  auto put16 = [&](size_t offset, uint16_t value) {
    node[offset] = uint8_t(value);
    node[offset + 1] = uint8_t(value >> 8);
  };
  if (kind.type == ACPI_DEVICE_PATH && kind.subtype == ACPI_DP) {
    uint32_t hid = EISA_PNP_ID(0x0A03);  // PCI root bridge
    // Low byte first as well: 0x0A0341D0 is stored as D0 41 03 0A.
    for (int i = 0; i < 4; i++) node[4 + i] = uint8_t(hid >> (8 * i));
  } else if (kind.type == HARDWARE_DEVICE_PATH && kind.subtype == HW_PCI_DP) {
    node[4] = kAhciPciFunction;
    node[5] = kAhciPciDevice;
  } else if (kind.type == MESSAGING_DEVICE_PATH && kind.subtype == MSG_SATA_DP) {
    put16(4, uint16_t(disk.channel));  // HBA port
    put16(6, 0xFFFF);                  // no port multiplier
  } else if (kind.type == MESSAGING_DEVICE_PATH && kind.subtype == MSG_ATAPI_DP) {
    // The low bit picks primary or secondary: channels 0 and 2 give 0, channels 1 and 3 give 1.
    node[4] = uint8_t(disk.channel & 1);
  }
}

constexpr DevicePathNodeKind kAcpi{ACPI_DEVICE_PATH, ACPI_DP};
constexpr DevicePathNodeKind kPci{HARDWARE_DEVICE_PATH, HW_PCI_DP};
constexpr DevicePathNodeKind kSata{MESSAGING_DEVICE_PATH, MSG_SATA_DP};
constexpr DevicePathNodeKind kUsb{MESSAGING_DEVICE_PATH, MSG_USB_DP};
constexpr DevicePathNodeKind kAtapi{MESSAGING_DEVICE_PATH, MSG_ATAPI_DP};
constexpr DevicePathNodeKind kEnd{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE};

}  // namespace

std::vector<uint8_t> BuildDiskDevicePath(const DiskConfig &disk) {
  std::vector<DevicePathNodeKind> kinds;
  switch (disk.device_path) {
  case DevicePathShape::kPciSata: kinds = {kAcpi, kPci, kSata, kEnd}; break;
  case DevicePathShape::kMessagingSata: kinds = {kAcpi, kPci, kUsb, kSata, kEnd}; break;
  case DevicePathShape::kNoSata: kinds = {kAcpi, kPci, kAtapi, kEnd}; break;
  case DevicePathShape::kEndOnly: kinds = {kEnd}; break;
  // Taken as listed; no end node is added.
  case DevicePathShape::kNodeList: kinds = disk.device_path_nodes; break;
  }
  std::vector<uint8_t> path;
  for (DevicePathNodeKind kind : kinds) AppendNode(path, kind, disk);
  return path;
}

}  // namespace boardsim
