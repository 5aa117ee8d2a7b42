// One emulated boot: the board's platform (devices and protocols) and the driver images,
// run on the boot and runtime services. A machine lives for one boot; what outlives a reset
// is kept in the persistent state its caller hands over.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include <uefi/protocols/loaded_image.h>
#include <uefi_kit/host_image.h>

#include "../core/guest_figures.h"
#include "../cpu/guest_cpu.h"
#include "../devices/console_sink.h"
#include "../devices/mmio_bus.h"
#include "../loader/image_cache.h"
#include "../platform/platform.h"
#include "../services/service_context.h"
#include "../services/tpl_rules.h"
#include "persistent_state.h"

namespace boardsim {

// An image loaded into this machine.
struct LoadedImage {
  const ImageCode *code = nullptr;
  EFI_HANDLE handle = nullptr;
  // The image's loaded-image protocol, in guest memory where the image reads and writes it.
  EFI_LOADED_IMAGE_PROTOCOL *protocol = nullptr;
  bool started = false;
  bool loaded = false;   // still in memory: started with success and not unloaded
  bool unloaded = false; // taken out by an unload request
  EFI_STATUS status = EFI_NOT_STARTED;
};

class Machine : public ServiceContext, private cpu::GuestHost {
 public:
  // Events a boot's trace holds without growing: the default board's boot records some 5300,
  // and growing on the way would copy all recorded so far.
  static constexpr size_t kBootTraceEvents = 8192;
  // The same without its MMIO accesses: service calls, pool operations and BMC requests.
  static constexpr size_t kBootEventsWithoutMmio = 1024;

  // `traceEvents` is what the trace reserves up front: a machine that serves a handful of calls
  // (a fuzz target) takes a small one and so avoids a large allocation per machine.
  Machine(const BoardConfig &board, ImageCache &cache, PersistentState &state, size_t traceEvents = kBootTraceEvents,
          TraceKinds traceKinds = TraceKinds::All());
  ~Machine() override;

  // The machine whose services the firmware is calling right now.
  static Machine &Current() { return static_cast<Machine &>(ServiceContext::Current()); }

  // Loads and starts one image; returns its index, or -1 when the image does not exist.
  int LoadAndStart(const std::string &name, std::string &error);
  // The firmware's unload request for a started image.
  EFI_STATUS Unload(int index);
  void SignalReadyToBoot();
  // End-of-boot checks: leaks of images that are gone.
  void Finish();
  bool halted() const { return halted_; }

  int16_t ImageAt(const void *address) const override;
  std::string ImageName(int16_t index) const override;
  EFI_STATUS UnloadImage(EFI_HANDLE imageHandle) override;
  size_t GuestReach(const void *address, bool write) const override;
  std::string PlaceOf(const void *address) const override;
  bool IsResident(int index) const;

  // Runs firmware code of an image; a halt inside ends the boot. Calls nest (an entry point
  // installs a protocol whose notification runs another image): a halt anywhere unwinds all.
  template <typename Fn> void RunFirmware(int16_t image, Fn &&fn);

  PersistentState &state;
  std::deque<LoadedImage> images;  // stable addresses: the firmware holds pointers into them
  ConsoleSink console;  // the UARTs deliver here; the transcript is the persistent state's
  MmioBus bus;
  Platform platform;
  // Shipped images only: what each image cost on the CPU emulator, by image index.
  std::vector<GuestFigures> guestFigures;

 protected:
  void InvokeNotify(EventRecord &event) override;

 private:
  // Which part of a shipped image's figures a call into it counts towards.
  enum class GuestCall { kEntry, kNotify, kCallback };
  // Runs FUNCTION on the CPU emulator for IMAGE (-1 when the address is in no image; then
  // HANDEDOVERBY, the image that handed the pointer over, answers for a fault, as WHAT says).
  // A fault of the processor is reported and ends the boot.
  uint64_t CallGuest(int16_t image, GuestCall kind, uint64_t function, std::initializer_list<uint64_t> args,
                     int16_t handedOverBy = -1, const char *what = "");
  // Whether a function pointer the firmware handed over is guest code: anything but the
  // emulator's own code once shipped images run.
  bool IsGuestCode(const void *function) const;
  std::string PlaceOf(uint64_t address) const { return PlaceOf(reinterpret_cast<const void *>(address)); }
  void ReportUnansweredMmio(bool write, unsigned width, uint64_t address);
  // Gives the faults recorded from FIRST on, not placed before (those of IMAGE only, unless -1),
  // their place in source and backtrace from CALLS, where the guest was.
  void PlaceFaults(size_t first, std::span<const cpu::GuestCallState> calls, int16_t image = -1);
  // A debugger on the processor hears of a shipped image loaded or gone.
  void TellDebugger(const LoadedImage &image, bool loaded);

  // What the CPU emulator asks of the boot.
  uint64_t CallService(uint64_t function, std::span<const uint64_t> args, uint64_t returnAddress) override;
  std::vector<uint64_t> DevicePages() override;
  uint64_t MmioRead(uint64_t address, unsigned width) override;
  void MmioWrite(uint64_t address, unsigned width, uint64_t value) override;
  bool DebuggerMmio(uint64_t address, unsigned width, bool write, uint64_t &value) override;
  void CheckPoolAccess(uint64_t address, unsigned size, bool write, std::string &kind, std::string &detail) override;

  ImageCache &cache_;
  cpu::GuestCpu *cpu_ = nullptr;  // when the images are shipped ones
  HOST_IMAGE_HOOKS hooks_{};
  // Each image's address range, by image index: ImageAt runs on every service call, and a flat
  // list scans without visiting the images themselves.
  struct ImageRange {
    uintptr_t begin;
    uintptr_t end;
  };
  std::vector<ImageRange> imageRanges_;
  int16_t running_ = -1;  // the image whose code runs now, innermost
  size_t placedFaults_ = 0;  // the faults before this one were given their place in source, or never will be
  std::vector<cpu::GuestCallState> haltCalls_;  // where the guest was when it halted
  bool halted_ = false;
  int depth_ = 0;
  // While a debugger accesses a device: whether the access was refused (and so not reported).
  bool debuggerAccess_ = false, debuggerRefused_ = false;
};

template <typename Fn> void Machine::RunFirmware(int16_t image, Fn &&fn) {
  if (halted_) return;
  depth_++;
  int16_t outer = running_;
  running_ = image;
  EFI_TPL tpl = events.current();
  try {
    fn();
  } catch (const MachineHalted &stop) {
    running_ = outer;
    if (!halted_) {
      halted_ = true;
      if (!stop.reported) {
        AddFault("halt", image, "the processor stopped for good in " + ImageName(image) + "; the boot ended there");
        PlaceFaults(faults.size() - 1, haltCalls_);
      }
    }
    if (--depth_ > 0) throw;
    return;
  }
  running_ = outer;
  depth_--;
  CheckTplKept(*this, image, tpl);
}

}  // namespace boardsim
