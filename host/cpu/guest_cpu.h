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
//
// A debugger may be attached (guest_debugger.h): it then hears of every stop from inside the
// hooks, and the guest waits until it says to go on.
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
#include "guest_debugger.h"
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
  // A debugger's access to a device register: not traced, and an access no device takes is no
  // fault of the boot's; false for such an access.
  virtual bool DebuggerMmio(uint64_t /*address*/, unsigned /*width*/, bool /*write*/, uint64_t & /*value*/) {
    return false;
  }
  // With pool checks on: what a guest access of SIZE bytes at ADDRESS in the pool or pages area does
  // wrong, as a fault kind and one line of detail; an empty kind when it is inside a live block.
  virtual void CheckPoolAccess(uint64_t address, unsigned size, bool write, std::string &kind, std::string &detail) = 0;
};

// Where one guest call in progress was, as much as unwinding its stack needs.
struct GuestCallState {
  uint64_t pc = 0;        // the instruction it was at; in a call that called a service, that service
  uint64_t sp = 0;        // its stack pointer there
  uint64_t lr = 0;        // AArch64's x30 there; 0 on X64
  uint64_t stackTop = 0;  // the stack pointer the call was entered with: its frames lie below
  bool atService = false; // stopped as it called a service: its return address (x30 or the top of the stack) is exact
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
  // Unless it returned: each guest call in progress at the stop, this one first, then those it
  // is nested in (each stopped at the service whose work called the next).
  std::vector<GuestCallState> calls;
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
  // From inside a service or a device access: each guest call in progress, innermost first,
  // the innermost at PC.
  std::vector<GuestCallState> CallStates(uint64_t pc);

  // A debugger on this processor; nullptr takes it away (only while no guest code runs). While
  // one is attached every guest instruction passes a hook that stops at its breakpoints, single
  // steps and interrupts, and every load and store takes the library's slow path, where watches
  // see it; without one nothing of this is translated into the guest's code.
  void SetDebugger(GuestDebugger *debugger);
  GuestDebugger *debugger() const { return debugger_; }
  // What the debugger sets while the guest is stopped (guest_cpu_debugger.cpp).
  void SetBreakpoint(uint64_t address, bool on);
  void SetStepping(bool on) { stepping_ = on; }
  // Stops at the guest's loads (READS) or stores (WRITES) that touch [ADDRESS, ADDRESS+SIZE);
  // false when the range holds nothing the guest can reach.
  bool SetWatchpoint(uint64_t address, uint64_t size, bool reads, bool writes, bool on);
  // Guest memory as the guest reaches it; device registers are read and written through the
  // board's devices. False when any byte is out of the guest's reach.
  bool ReadMemory(uint64_t address, uint8_t *bytes, size_t size);
  bool WriteMemory(uint64_t address, const uint8_t *bytes, size_t size);
  // A register by Unicorn's number, in the little-endian bytes of its width (at most 16).
  void ReadRegister(int id, uint8_t *bytes);
  void WriteRegister(int id, const uint8_t *bytes);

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
    uint64_t entrySp = 0;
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
  static void OnDebugCode(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnWatchedMemory(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);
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
  // The debugger's side of a device access and of a call's end (guest_cpu_debugger.cpp).
  void WatchDevice(uint64_t address, unsigned size, bool write);
  void ShowCallEnd(const GuestCallEnd &end);
  void ReportWatch(const DebugStop &stop);
  void RetranslateImages();
  bool DebuggerAccess(uint64_t address, uint8_t *bytes, size_t size, bool write);
  bool DebuggerDeviceAccess(uint64_t address, uint8_t *bytes, size_t size, bool write);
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

  // The debugger, and what it asked for.
  GuestDebugger *debugger_ = nullptr;
  uc_hook debugHook_ = 0;
  uc_hook memoryHook_ = 0;  // keeps every load and store on the path where watches see them
  std::set<uint64_t> breakpoints_;
  bool stepping_ = false;
  struct Watch {
    uint64_t begin = 0, end = 0;
    bool reads = false, writes = false;
    uc_hook hook = 0;  // ordinary memory; 0 for device registers
  };
  std::vector<Watch> watches_;
  DebugStop pendingWatch_;     // X64: a watched access, reported after its instruction
  bool watchPending_ = false;
  uint32_t sincePoll_ = 0;     // instructions since the debugger was last asked for an interrupt
  bool endShown_ = false;      // the debugger saw how this boot's guest code ended
  uint64_t shownPc_ = 0;       // while it looks: the place of the fault, for the program counter
};

}  // namespace boardsim::cpu
