// The board around the firmware, assembled from its board file before any driver runs: the
// devices on the bus (platform information block, UARTs, CPLD, GPIO and memory words) and the
// protocols the platform's own code installs (PCD, the architectural protocols, USB devices,
// IPMI transport, HII, disks, the main formset). Protocols the board withholds are never
// installed; those it holds back appear after the first dispatch round.
#pragma once

#include <memory>
#include <vector>

#include <platform/ipmi_interface.h>
#include <uefi/protocols/pcd.h>

#include "../core/current.h"
#include "../core/guest_object.h"
#include "../devices/console_sink.h"
#include "../devices/disk_device.h"
#include "../devices/mmio_bus.h"
#include "../devices/usb_device.h"
#include "../hii/hii_services.h"
#include "../services/service_context.h"
#include "bmc.h"
#include "hob_list.h"
#include "main_formset.h"
#include "pcd_database.h"

namespace boardsim {

class Platform : public CurrentOf<Platform> {
 public:
  // Builds the devices into `bus` and installs the protocols into the services' handle
  // database. The BMC keeps its log in `bmcLog`, which outlives this boot; the UARTs deliver
  // to `console`.
  Platform(ServiceContext &services, MmioBus &bus, BmcLog &bmcLog, ConsoleSink &console);

  // Installs a protocol of the platform, unless the board withholds it or holds it back until
  // after the first dispatch round. `openFailure` is what HandleProtocol on it returns.
  void InstallProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface, EFI_STATUS openFailure = EFI_SUCCESS);
  // After the first dispatch round, as the boot manager's connect does: installs what the
  // board held back, in the order it was offered. Returns whether there was any.
  bool InstallLateProtocols();
  // Takes a disk's protocols off its handle, as a storage driver does when the disk goes away.
  void RemoveDisk(DiskDevice &disk);

  PcdDatabase pcd;

 private:
  // The platform's protocol interfaces, in guest memory where drivers read them.
  GuestObject<PCD_PROTOCOL> pcdProtocolBox_;
  GuestObject<IPMI_INTERFACE_PROTOCOL> ipmiProtocolBox_;

 public:
  PCD_PROTOCOL &pcdProtocol = *pcdProtocolBox_;
  EFI_HANDLE platformHandle = nullptr;
  Bmc bmc;
  IPMI_INTERFACE_PROTOCOL &ipmiProtocol = *ipmiProtocolBox_;
  EFI_HANDLE ipmiHandle = nullptr;  // set when the board has a BMC
  std::vector<std::unique_ptr<UsbDevice>> usbDevices;
  HobList hobList;
  HiiServices hii;
  std::vector<std::unique_ptr<DiskDevice>> disks;
  MainFormsetPlatform mainFormset;  // installed only on boards with [setup] main_formset

 private:
  void BuildDevices(ConsoleSink &console);
  void InstallProtocols();

  struct HeldBackProtocol {
    EFI_HANDLE *handle;
    EFI_GUID guid;
    void *interface;
    EFI_STATUS openFailure;
  };

  ServiceContext &services_;
  MmioBus &bus_;
  std::vector<HeldBackProtocol> heldBack_;
};

// Service tables of the platform's protocols, filled in by their own files.
void FillPcdProtocol(PCD_PROTOCOL &protocol);
void FillIpmiTransport(IPMI_INTERFACE_PROTOCOL &protocol);

}  // namespace boardsim
