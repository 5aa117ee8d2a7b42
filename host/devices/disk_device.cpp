/*
 * Gives drivers a disk-info protocol for each emulated disk and answers the calls they make
 * through it. The constructor builds the identify data and the device path, fills the protocol
 * with the handlers here and enters the disk in a shared list. A handler gets just the protocol
 * pointer, so Identify and WhichIde search that list through FromProtocol to reach the disk's
 * data. The destructor takes the disk out again, after which its protocol is no longer found.
 */
#include "disk_device.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "../core/efi_guid.h"
#include "../core/service_functions.h"
#include "../services/service_call.h"
#include "ata_identify_data.h"
#include "disk_device_path.h"

namespace boardsim {
namespace {

// The disks of the boots in progress: a protocol pointer a driver passes back is looked up,
// never trusted.
std::vector<DiskDevice *> &LiveDisks() {
  static std::vector<DiskDevice *> disks;
  return disks;
}

EFI_GUID InterfaceGuid(const DiskConfig &config) {
  switch (config.interface) {
  case DiskInterface::kAhci: return EFI_DISK_INFO_AHCI_INTERFACE_GUID;
  case DiskInterface::kIde: return EFI_DISK_INFO_IDE_INTERFACE_GUID;
  case DiskInterface::kScsi: return EFI_DISK_INFO_SCSI_INTERFACE_GUID;
  case DiskInterface::kUsb: return EFI_DISK_INFO_USB_INTERFACE_GUID;
  case DiskInterface::kNvme: return EFI_DISK_INFO_NVME_INTERFACE_GUID;
  // Leaves the switch for the GUID given in the board's configuration, which the named kinds never
  // look at.
  case DiskInterface::kOther: break;
  }
  return ToEfiGuid(config.interface_guid);
}

EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL *, VOID *, UINT32 *) {
  SERVICE_ENTRY("Inquiry", EFI_DEVICE_ERROR);
  return Call.Finish(EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL *This, VOID *IdentifyData, UINT32 *IdentifyDataSize) {
  SERVICE_ENTRY("Identify", EFI_DEVICE_ERROR);
  RequireGuest(Call, "IdentifyDataSize", IdentifyDataSize, GuestAccess::kWrite);
  if (IdentifyDataSize != nullptr) {
    // The extent of the buffer comes from the caller's size, so that pointer has to be tested for
    // null before this line.
    RequireGuest(Call, "IdentifyData", IdentifyData, *IdentifyDataSize, GuestAccess::kWrite);
  }
  if (This == nullptr || IdentifyData == nullptr || IdentifyDataSize == nullptr) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  DiskDevice *disk = DiskDevice::FromProtocol(This);
  if (disk == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  if (disk->failure == DiskFailure::kIdentify) return Call.Finish(EFI_DEVICE_ERROR);
  // A short buffer gets the needed size and no data: a call with 100 is told 512, and a repeat
  // with 512 succeeds. A configured identify failure returns earlier and leaves the size
  // untouched.
  if (*IdentifyDataSize < disk->identify.size()) {
    *IdentifyDataSize = UINT32(disk->identify.size());
    return Call.Finish(EFI_BUFFER_TOO_SMALL);
  }
  std::memcpy(IdentifyData, disk->identify.data(), disk->identify.size());
  *IdentifyDataSize = UINT32(disk->identify.size());
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI SenseData(EFI_DISK_INFO_PROTOCOL *, VOID *, UINT32 *, UINT8 *) {
  SERVICE_ENTRY("SenseData", EFI_DEVICE_ERROR);
  return Call.Finish(EFI_UNSUPPORTED);
}

EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL *This, UINT32 *IdeChannel, UINT32 *IdeDevice) {
  SERVICE_ENTRY("WhichIde", EFI_DEVICE_ERROR);
  RequireGuest(Call, "IdeChannel", IdeChannel, GuestAccess::kWrite);
  RequireGuest(Call, "IdeDevice", IdeDevice, GuestAccess::kWrite);
  if (This == nullptr || IdeChannel == nullptr || IdeDevice == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  DiskDevice *disk = DiskDevice::FromProtocol(This);
  if (disk == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  if (disk->failure == DiskFailure::kWhichIde) return Call.Finish(EFI_DEVICE_ERROR);
  *IdeChannel = disk->channel;
  *IdeDevice = 0;
  return Call.Finish(EFI_SUCCESS);
}

}  // namespace

DiskDevice::DiskDevice(const DiskConfig &config)
    : identify(BuildIdentifyData(config)), channel(config.channel), failure(config.fail) {
  std::vector<uint8_t> path = BuildDiskDevicePath(config);
  devicePathBox_.Assign(path);
  // The span points into the box, not into the local vector, so the box must be filled first.
  devicePath = {devicePathBox_.data(), devicePathBox_.size()};
  protocol.Interface = InterfaceGuid(config);
  protocol.Inquiry = Inquiry;
  protocol.Identify = Identify;
  protocol.SenseData = SenseData;
  protocol.WhichIde = WhichIde;
  RecordServiceTable(protocol);
  // The list holds raw addresses, so a disk must stay where it was built until its destructor
  // runs.
  LiveDisks().push_back(this);
}

DiskDevice::~DiskDevice() { std::erase(LiveDisks(), this); }

DiskDevice *DiskDevice::FromProtocol(EFI_DISK_INFO_PROTOCOL *protocol) {
  for (DiskDevice *disk : LiveDisks()) {
    // Compares addresses without reading through the pointer passed in.
    if (&disk->protocol == protocol) return disk;
  }
  return nullptr;
}

}  // namespace boardsim
