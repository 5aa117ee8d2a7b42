// One emulated processor (Unicorn) that runs shipped driver images.
//
// What it maps for the guest is guest memory and nothing else of the process: the tables,
// pool, pages and stack areas once, each shipped image section by section with the rights its
// flags give (code read-execute, read-only data read-only, data read-write, the headers
// read-only), and each device page of the board as device memory. A pointer passes unchanged
// between the emulator and the guest, since guest memory lies at the same address in both.
//
// The emulator's own code is mapped for the guest as pages of returns: a guest that calls a
// service function the emulator handed out lands there, and a hook runs the service with the
// guest's arguments. The emulator calls guest code by starting the processor there with a
// return address of its own; calls nest (a guest's service call that runs another guest
// function). Every outermost call starts from one register state, and every call must give
// back what the architecture's calling convention says a callee keeps.
//
// A device page is device memory with no access right: the protection hook sees each access
// whole (width, value, alignment) and serves it from the board's MMIO bus, while every other
// load and store stays on the processor's fast path. With pool checks on, the pool and pages
// areas are mapped the same way and every access to them is checked against their blocks.
//
// Time is the guest's own: the counters it can read advance with the instructions it runs,
// from the same start at every boot.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "calling_convention.h"
#include "code_recorder.h"
#include "guest_image.h"
#include "registers.h"
#include "unicorn_internals.h"

namespace boardsim::cpu {

// What the processor asks of the boot whose guest code runs on it.
class GuestHost {
 public:
  virtual ~GuestHost() = default;
  // A guest called the service function at FUNCTION from RETURNADDRESS with ARGS; returns the
  // service's result. May throw: the exception comes out of the outermost Call.
  virtual uint64_t CallService(uint64_t function, std::span<const uint64_t> args, uint64_t returnAddress) = 0;
  // The 4 KiB pages the windows of the devices on the board's MMIO bus overlap.
  virtual std::vector<uint64_t> DevicePages() = 0;
  virtual uint64_t MmioRead(uint64_t address, unsigned width) = 0;
  virtual void MmioWrite(uint64_t address, unsigned width, uint64_t value) = 0;
  // With pool checks on: what a guest access of SIZE bytes at ADDRESS in the pool or pages area does
  // wrong, as a fault kind and one line of detail; an empty kind when it is inside a live block.
  virtual void CheckPoolAccess(uint64_t address, unsigned size, bool write, std::string &kind, std::string &detail) = 0;
};

// How a call into guest code ended.
struct GuestCallEnd {
  enum class Kind {
    kReturned,  // the function returned `value`
    kHalted,    // the guest stopped for good (the dead loop a stack-guard failure ends in)
    kFault,     // the processor took an exception, or the call broke the convention
    kHang,      // the call ran its budget of instructions without touching anything
  };
  Kind kind = Kind::kReturned;
  uint64_t value = 0;
  std::string fault;     // the fault kind: "cpu-fault", "stack-overflow", "pool-overflow", ...
  std::string detail;    // one line, without the place
  uint64_t pc = 0;       // the instruction at fault, or where the processor was
  uint64_t address = 0;  // the data or code address at fault, when there is one
  uint64_t stackBytes = 0;  // the deepest the stack went below the callee's entry (outermost calls)
};

class GuestCpu {
 public:
  explicit GuestCpu(Arch arch);
  ~GuestCpu();
  GuestCpu(const GuestCpu &) = delete;
  GuestCpu &operator=(const GuestCpu &) = delete;

  // The processor of this process for ARCH, made on first use; its translated code is kept
  // from boot to boot.
  static GuestCpu &For(Arch arch);

  Arch arch() const { return arch_; }
  // Whether ADDRESS is in the emulator's own code (where a service function lives).
  bool IsHostCode(uint64_t address) const { return address >= trapBegin_ && address < trapEnd_; }
  // False with ERROR when the processor could not be set up.
  bool ready(std::string &error) const;

  // The boot about to run; nullptr when it is over. Maps the board's device pages, lets go of
  // images whose memory is no longer theirs, and starts the guest's clock again.
  void Attach(GuestHost *host);

  // Maps a placed image section by section, unless it is mapped already. Its code runs until
  // SetImageRunnable says otherwise.
  bool Install(const GuestImage &image, std::string &error);
  // An image taken out of memory stays mapped but can no longer run: a branch into it faults.
  // Loaded again, it runs again.
  void SetImageRunnable(const GuestImage &image, bool runnable);

  // Coverage: RECORDER is told of every block of guest code the processor runs, through a block
  // hook added for it; nullptr (the default) takes the hook away, and nothing is recorded. False
  // when the CPU emulator refuses the hook.
  bool SetRecorder(CodeRecorder *recorder);
  CodeRecorder *recorder() const { return recorder_; }

  // With checks on, every guest access to pool is checked; off, pool is plain memory.
  void SetPoolChecks(bool on);
  bool poolChecks() const { return poolChecks_; }

  // Runs the guest function at FUNCTION with ARGS; the instructions it executes (not those of
  // guest calls nested inside it) are added to *INSTRUCTIONS. A host exception thrown by a
  // service inside the call comes out of here once the processor has stopped.
  GuestCallEnd Call(uint64_t function, std::span<const uint64_t> args, uint64_t *instructions);

  // From inside MmioRead or MmioWrite: the instruction that made the access.
  uint64_t AccessPc();

  // Instructions one call may run without calling a service, touching a device or reading the
  // counter before it counts as hung.
  static constexpr uint64_t kInstructionBudget = 50'000'000;
  // The guest's clock: one instruction a nanosecond. The AArch64 generic timer counts at
  // kCounterHz (what cntfrq_el0 reads), the X64 time-stamp counter once a nanosecond; both start
  // at kCounterStart at every boot.
  static constexpr uint64_t kCounterHz = 100'000'000;
  static constexpr uint64_t kCounterStart = 0x5EED0000;

 private:
  struct Frame {
    uint64_t *instructions;
    uint64_t count = 0;
  };
  // Why the processor was stopped from a hook.
  struct Stop {
    GuestCallEnd::Kind kind = GuestCallEnd::Kind::kReturned;
    std::string fault, detail;
    uint64_t address = 0;
    uint64_t pc = 0;  // 0: where the processor stopped
  };
  // A mapped image: its identity and the hooks on its instructions.
  struct Installed {
    uint64_t id = 0;
    uint64_t end = 0;
    std::vector<GuestImage::Piece> pieces;
    std::vector<uc_hook> hooks;
  };

  static void OnTrap(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnReturn(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnBlock(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnRecordBlock(uc_engine *uc, uint64_t address, uint32_t size, void *recorder);
  static void OnSpinWait(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnReadTsc(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnAfterReadTsc(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static uint32_t OnSystemRegister(uc_engine *uc, uc_arm64_reg reg, const uc_arm64_cp_reg *cp, void *self);
  static bool OnUnmapped(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);
  static bool OnProtection(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);
  static uint64_t OnDeviceRead(uc_engine *uc, uint64_t offset, unsigned size, void *self);
  static void OnDeviceWrite(uc_engine *uc, uint64_t offset, unsigned size, uint64_t value, void *self);
  static uint64_t OnPoolRead(uc_engine *uc, uint64_t offset, unsigned size, void *area);
  static void OnPoolWrite(uc_engine *uc, uint64_t offset, unsigned size, uint64_t value, void *area);

  bool MapGuestMemory(std::string &error);
  bool MapTrapPages(std::string &error);
  void MapPool();
  // Where guest stores may take the processor's fast path.
  void AddWritable(uint64_t begin, uint64_t end);
  void RemoveWritable(uint64_t begin, uint64_t end);
  void MapDevicePages(const std::vector<uint64_t> &pages);
  void Uninstall(std::map<uint64_t, Installed>::iterator it);
  void HookImageCode(const GuestImage &image, Installed &installed);
  bool ServeDevice(uc_mem_type type, uint64_t address, unsigned size, uint64_t value);
  bool CheckPool(uc_mem_type type, uint64_t address, unsigned size);
  // Stops the run in progress for STOP: the outermost level by a stop request, a nested one by
  // sending it to its exit.
  void Abort(Stop stop);
  // Records a fault of the access being handled, at the instruction that made it; the hook
  // then refuses the access, which ends the run.
  void FaultAtAccess(const std::string &fault, const std::string &detail, uint64_t address, bool fetch = false);
  uint64_t ExactPc();
  bool IsDeadLoop(uint64_t hint);
  uint32_t InstructionsIn(uint64_t address, uint32_t size);
  uint64_t ReturnSentinel(int level) const { return sentinel_ + 16 * uint64_t(level); }
  uint64_t CounterValue() const;
  void Interacted() { sinceInteraction_ = 0; }
  // Whether the call that just returned kept what its caller may count on; a fault when not.
  bool KeptConvention(const std::vector<uint8_t> &before, uint64_t entrySp, GuestCallEnd &end);
  std::vector<uint8_t> CalleeSaved();
  uint64_t DeepestStackUse(uint64_t entrySp);

  Arch arch_;
  const ArchRegisters &registers_;
  uc_engine *uc_ = nullptr;
  std::string setupError_;
  CallingConvention convention_;
  GuestHost *host_ = nullptr;
  internals::EngineState engine_;
  uc_context *resetState_ = nullptr;  // where every outermost call starts

  uint64_t stackBottom_ = 0, stackTop_ = 0;
  uint64_t paintedFrom_ = 0;  // the stack below this still holds the paint
  uint64_t lowestSp_ = 0;     // the lowest stack pointer seen at a service call of this call
  uint64_t sentinel_ = 0;     // a page of return addresses, one per nesting level
  uint64_t trapBegin_ = 0, trapEnd_ = 0;

  std::map<uint64_t, Installed> images_;  // by first address
  // A device page: what the device last answered, for the library to hand to the guest.
  struct DevicePage {
    uint8_t bytes[4096];
  };
  std::map<uint64_t, std::unique_ptr<DevicePage>> devicePages_;
  bool poolChecks_ = false;
  // Pool and pages, whose every access is checked when pool checks are on.
  struct CheckedArea {
    uint64_t begin = 0, end = 0;
  } checked_[2];
  // An X64 device access split by the processor into pieces at aligned addresses, already
  // served whole: the pieces still to come are answered from what was read.
  struct SplitAccess {
    uint64_t begin = 0, end = 0;
    uint8_t bytes[16] = {};
    int piecesLeft = 0;
  } split_;

  struct CountEntry {
    uint64_t address = ~0ull;
    uint32_t instructions = 0;
  };
  std::vector<CountEntry> counts_;  // X64: instructions per translated block
  CodeRecorder *recorder_ = nullptr;
  uc_hook recordHook_ = 0;
  uint64_t clock_ = 0;              // instructions the guest ran since the boot began
  uint64_t sinceInteraction_ = 0;   // instructions since it last called, touched a device or read the clock
  uint64_t pendingTsc_ = 0;         // X64: the instruction after a counter read in progress
  bool pendingTscp_ = false;

  std::vector<Frame> frames_;
  std::vector<uc_context *> contexts_;  // registers of each outer level around a nested call
  Stop stop_;
  bool stopped_ = false;
  std::exception_ptr pending_;
};

}  // namespace boardsim::cpu
