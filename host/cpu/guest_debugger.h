// What a debugger attached to the processor hears of the guest: where it stopped and why, and
// the images that come and go. The processor calls these from inside its hooks; each returns
// once the debugger lets the guest go on.
#pragma once

#include <cstdint>
#include <string>

namespace boardsim::cpu {

// Why the guest stopped for the debugger.
struct DebugStop {
  enum class Kind {
    kBreakpoint,  // about to run an instruction the debugger put a breakpoint on
    kStep,        // one instruction ran
    kWatch,       // an access to a watched range (data address and access below)
    kInterrupt,   // the debugger asked the running guest to stop
    kFault,       // the call ended in a fault, a hang or a halt: `fault` says which
    kLibraries,   // the list of loaded images changed
  };
  Kind kind = Kind::kBreakpoint;
  uint64_t address = 0;  // kWatch: the data address the access touched
  char access = 'w';     // kWatch: 'w' a store, 'r' a load
  std::string fault;     // kFault: the fault kind ("cpu-fault", "hang", "halt" ...)
  std::string detail;    // kFault: the fault's line
};

class GuestDebugger {
 public:
  virtual ~GuestDebugger() = default;
  // The guest stopped; returns when the debugger resumes it.
  virtual void Stopped(const DebugStop &stop) = 0;
  // Asked every few thousand instructions while the guest runs: whether the debugger wants it
  // stopped.
  virtual bool InterruptRequested() = 0;
  // An image was placed at BASE and is about to run (PATH: its file); one that was placed there
  // is gone.
  virtual void ImageLoaded(const std::string &path, uint64_t base) = 0;
  virtual void ImageUnloaded(uint64_t base) = 0;
};

}  // namespace boardsim::cpu
