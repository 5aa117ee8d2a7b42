// One emulated boot: the board's devices, the boot and runtime services, the platform's
// protocols and the driver images loaded into it. A machine lives for one boot; what outlives
// a reset (non-volatile variables, the console transcript) belongs to the caller.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <uefi/protocols/loaded_image.h>
#include <platform/ipmi_interface.h>
#include <uefi/protocols/pcd.h>
#include <uefi_kit/host_image.h>

#include "../board/board_config.h"
#include "../devices/console_sink.h"
#include "../devices/disk_device.h"
#include "../devices/mmio_bus.h"
#include "../hii/hii_services.h"
#include "../loader/image_cache.h"
#include "../platform/hob_list.h"
#include "../platform/bmc.h"
#include "../platform/main_formset.h"
#include "../platform/pcd_database.h"
#include "../services/events.h"
#include "../services/handle_database.h"
#include "../services/pool.h"
#include "../services/tpl_rules.h"
#include "../services/variables.h"
#include "fault.h"
#include "fault_plan.h"
#include "trace.h"

namespace boardsim {

class UsbDevice;

// An image loaded into this machine.
struct LoadedImage {
  const ImageCode *code = nullptr;
  EFI_HANDLE handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL protocol{};
  bool started = false;
  bool loaded = false;   // still in memory: started with success and not unloaded
  bool unloaded = false; // taken out by an unload request
  EFI_STATUS status = EFI_NOT_STARTED;
};

// Thrown through firmware frames when the processor stops for good.
struct MachineHalted {};

class Machine {
 public:
  // Events a boot's trace holds without growing: the default board's boot records some 5300,
  // and growing on the way would copy all recorded so far.
  static constexpr size_t kBootTraceEvents = 8192;

  // `traceEvents` is what the trace reserves up front: a machine that serves a handful of calls
  // (a fuzz target) takes a small one and so avoids a large allocation per machine.
  Machine(const BoardConfig &board, ImageCache &cache, VariableStore &variables, std::string &console,
          size_t traceEvents = kBootTraceEvents);
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The machine whose services the firmware is calling right now.
  static Machine &Current();

  // Loads and starts one image; returns its index, or -1 when the image does not exist.
  int LoadAndStart(const std::string &name, std::string &error);
  // The firmware's unload request for a started image.
  EFI_STATUS Unload(int index);
  void SignalReadyToBoot();
  // Installs a protocol of the platform, unless the board withholds it or holds it back until
  // after the first dispatch round. `openFailure` is what HandleProtocol on it returns.
  void InstallPlatformProtocol(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface,
                               EFI_STATUS openFailure = EFI_SUCCESS);
  // After the first dispatch round, as the boot manager's connect does: installs what the
  // board held back, in the order it was offered. Returns whether there was any.
  bool InstallLateProtocols();
  // End-of-boot checks: leaks of images that are gone.
  void Finish();
  bool halted() const { return halted_; }

  // Which image a code or data address belongs to; -1 for none.
  int16_t ImageAt(const void *address) const;
  std::string ImageName(int16_t index) const;
  bool IsResident(int index) const;
  void AddFault(std::string kind, int16_t image, std::string detail);
  // A finding does not fail a boot (a call above its TPL); each distinct one is kept once.
  void AddFinding(std::string kind, int16_t image, std::string detail);

  // Runs firmware code of an image; a halt inside ends the boot. Calls nest (an entry point
  // installs a protocol whose notification runs another image): a halt anywhere unwinds all.
  template <typename Fn> void RunFirmware(int16_t image, Fn &&fn);

  const BoardConfig &board;
  Trace trace;
  FaultPlan plan;
  std::vector<Fault> faults;
  std::vector<Fault> findings;
  MmioBus bus;
  EventService events;
  HandleDatabase handles;
  Pool pool;
  VariableStore &variables;
  PcdDatabase pcd;
  std::deque<LoadedImage> images;  // stable addresses: the firmware holds pointers into them
  ConsoleSink console;  // its transcript is the caller's

  EFI_SYSTEM_TABLE systemTable{};
  EFI_BOOT_SERVICES bootServices{};
  EFI_RUNTIME_SERVICES runtimeServices{};
  std::vector<EFI_CONFIGURATION_TABLE> configurationTables;
  PCD_PROTOCOL pcdProtocol{};
  EFI_HANDLE platformHandle = nullptr;
  Bmc bmc;  // the caller carries its log from boot to boot
  IPMI_INTERFACE_PROTOCOL ipmiProtocol{};
  EFI_HANDLE ipmiHandle = nullptr;  // set when the board has a BMC
  std::vector<std::unique_ptr<UsbDevice>> usbDevices;
  HobList hobList;
  HiiServices hii;
  std::vector<std::unique_ptr<DiskDevice>> disks;
  MainFormsetPlatform mainFormset;  // installed only on boards with [setup] main_formset
  uint64_t monotonicCount = 0;

 private:
  void BuildDevices();
  void InstallPlatformProtocols();
  void InvokeNotify(EventRecord &event);

  struct HeldBackProtocol {
    EFI_HANDLE *handle;
    EFI_GUID guid;
    void *interface;
    EFI_STATUS openFailure;
  };

  ImageCache &cache_;
  HOST_IMAGE_HOOKS hooks_{};
  std::vector<HeldBackProtocol> heldBack_;
  bool halted_ = false;
  int depth_ = 0;
  Machine *previous_ = nullptr;
};

template <typename Fn> void Machine::RunFirmware(int16_t image, Fn &&fn) {
  if (halted_) return;
  depth_++;
  EFI_TPL tpl = events.current();
  try {
    fn();
  } catch (const MachineHalted &) {
    if (!halted_) {
      halted_ = true;
      AddFault("halt", image, "the processor stopped for good in " + ImageName(image) + "; the boot ended there");
    }
    if (--depth_ > 0) throw;
    return;
  }
  depth_--;
  CheckTplKept(*this, image, tpl);
}

// Service tables, filled in by their own files.
void FillBootServices(EFI_BOOT_SERVICES &table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table);
void FillPcdProtocol(PCD_PROTOCOL &protocol);

}  // namespace boardsim
