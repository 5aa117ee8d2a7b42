// One emulated processor (Unicorn) that runs shipped driver images in this process's memory.
//
// One memory: an image, the firmware stack and every page of the emulator a guest is handed a
// pointer to lie at the same address for the guest as for the emulator, so a pointer passes
// unchanged both ways. The emulator's own code is mapped for the guest as a page of returns: a
// guest that calls a service function the emulator handed out lands there, and a hook runs the
// emulator's function with the guest's arguments and puts its result where the guest expects
// it. The emulator calls guest code by starting the processor at that code with a return
// address of its own; calls nest (a guest's service call that runs another guest function).
//
// Device windows are mapped as memory with a hook on every access, which hands the access to
// the board's MMIO bus with the width and value the compiled code used.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicorn/unicorn.h>

#include "calling_convention.h"
#include "host_memory.h"

namespace boardsim::cpu {

// What the processor asks of whoever runs guest code on it: the machine of one boot.
class GuestHost {
 public:
  virtual ~GuestHost() = default;
  // Whether the emulator hands out a function at ADDRESS (a service or a platform protocol
  // member) that a guest may call.
  virtual bool IsServiceFunction(uint64_t address) = 0;
  // A guest calls a service from RETURNADDRESS (0 once it has returned); gives back the
  // caller noted before, to be put back afterwards.
  virtual uint64_t SwapServiceCaller(uint64_t returnAddress) = 0;
  // The 4 KiB pages the windows of the devices on the board's MMIO bus overlap.
  virtual std::vector<uint64_t> DevicePages() = 0;
  virtual uint64_t MmioRead(uint64_t address, unsigned width) = 0;
  virtual void MmioWrite(uint64_t address, unsigned width, uint64_t value) = 0;
  // The counter value a guest reads for its stack guard: the same as the host images get.
  virtual uint64_t Entropy() = 0;
};

// How a call into guest code ended.
struct GuestCallEnd {
  enum class Kind {
    kReturned,  // the function returned `value`
    kHalted,    // the guest stopped for good (the dead loop a stack-guard failure ends in)
    kFault,     // the processor took an exception: `fault` and `detail` say which
    kHang,      // the call ran past its instruction budget
  };
  Kind kind = Kind::kReturned;
  uint64_t value = 0;
  std::string fault;   // "cpu-fault", "stack-overflow", "misaligned-mmio"
  std::string detail;  // one line, without the place
  uint64_t pc = 0;     // where the processor was
  uint64_t address = 0;  // the data or code address at fault, when there is one
  uint64_t stackBytes = 0;  // the deepest the stack went in this call (outermost calls)
};

class GuestCpu {
 public:
  explicit GuestCpu(Arch arch);
  ~GuestCpu();
  GuestCpu(const GuestCpu &) = delete;
  GuestCpu &operator=(const GuestCpu &) = delete;

  Arch arch() const { return arch_; }
  // Whether ADDRESS is in the emulator's own code (where a host function lives).
  bool IsHostCode(uint64_t address) const { return address >= trapBegin_ && address < trapEnd_; }
  // False with ERROR when the processor could not be set up.
  bool ready(std::string &error) const;

  // The machine of the boot about to run; nullptr when it is over. Checks that the pages of
  // the emulator mapped for earlier boots are still the emulator's, and maps the board's
  // device pages (a hook added while an access is under way would miss that access).
  void Attach(GuestHost *host);

  // Maps SIZE bytes of this process at MEMORY (page-aligned) as an image the guest runs, and
  // notes the instructions in its code that stop the processor for good or read the counter.
  bool MapImage(uint8_t *memory, size_t size, std::span<const std::pair<uint32_t, uint32_t>> code,
                std::string &error);

  // An image taken out of memory stays mapped but can no longer run: a branch into it faults.
  // Loaded again, it runs again.
  void SetImageRunnable(uint8_t *memory, size_t size, bool runnable);

  // Runs the guest function at FUNCTION with ARGS; the instructions it executes (not those of
  // guest calls nested inside it) are added to *INSTRUCTIONS. A host exception thrown by a
  // service inside the call comes out of here once the processor has stopped.
  GuestCallEnd Call(uint64_t function, std::span<const uint64_t> args, uint64_t *instructions);

  // The firmware stack (DXE's size) and its guard below.
  static constexpr size_t kStackBytes = 128 * 1024;
  static constexpr size_t kStackGuardBytes = 64 * 1024;
  // Instructions one call may run before it counts as hung.
  static constexpr uint64_t kInstructionBudget = 50'000'000;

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
  };

  static void OnTrap(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnReturn(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnBlock(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnHalt(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static void OnCounter(uc_engine *uc, uint64_t address, uint32_t size, void *self);
  static bool OnUnmapped(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);
  static bool OnProtection(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);
  static void OnDevice(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *self);

  bool MapTrapPages(std::string &error);
  bool MapDevicePage(uint64_t page);
  // Stops the run in progress for STOP: the outermost level by a stop request, a nested one
  // by sending it to its exit.
  void Abort(Stop stop);
  uint32_t InstructionsIn(uint64_t address, uint32_t size);
  uint64_t ReturnSentinel(int level) const { return sentinel_ + 16 * uint64_t(level); }
  uint64_t DeepestStackUse();

  Arch arch_;
  uc_engine *uc_ = nullptr;
  std::string setupError_;
  CallingConvention convention_;
  GuestHost *host_ = nullptr;
  HostMemory hostMemory_;

  uint8_t *stackRegion_ = nullptr;  // guard, stack, and a page above it for reading arguments
  uint64_t stackBottom_ = 0, stackTop_ = 0;
  uint64_t paintedFrom_ = 0;  // the stack below this still holds the paint
  uint64_t sentinel_ = 0;     // a page of return addresses, one per nesting level
  uint8_t *sentinelReserve_ = nullptr;
  uint64_t trapBegin_ = 0, trapEnd_ = 0;

  std::vector<uint64_t> lazyPages_;  // pages of this process mapped on a guest's first touch
  std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> devicePages_;
  struct CountEntry {
    uint64_t address = ~0ull;
    uint32_t instructions = 0;
  };
  std::vector<CountEntry> counts_;  // X64: instructions per translated block

  std::vector<Frame> frames_;
  std::vector<uc_context *> contexts_;  // registers of each outer level around a nested call
  Stop stop_;
  bool stopped_ = false;
  std::exception_ptr pending_;
};

}  // namespace boardsim::cpu
