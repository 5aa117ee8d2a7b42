// One debugger's session on the emulated board's processor: answers the GDB remote protocol
// whenever the guest is stopped (before the boot, at a breakpoint, a step, a watched access,
// an interrupt, a fault, a change of the loaded images), from inside the processor's hooks,
// and lets the guest run on when the debugger says so.
#pragma once

#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "../cpu/guest_cpu.h"
#include "library_list.h"
#include "register_layout.h"
#include "remote_packet.h"

namespace boardsim::debugger {

class GdbSession : public cpu::GuestDebugger {
 public:
  // Serves the debugger on the connected SOCKET; attaches to CPU until destroyed.
  GdbSession(cpu::GuestCpu &cpu, int socket);
  ~GdbSession() override;
  GdbSession(const GdbSession &) = delete;
  GdbSession &operator=(const GdbSession &) = delete;

  // Answers the debugger until it first lets the guest run.
  void Begin();
  // The program ends with STATUS: the debugger hears that it exited, and the session closes.
  void End(int status);

  void Stopped(const cpu::DebugStop &stop) override;
  bool InterruptRequested() override;
  void ImageLoaded(const std::string &path, uint64_t base) override;
  void ImageUnloaded(uint64_t base) override;

 private:
  enum class Resume { kContinue, kStep, kDetach };
  // Answers packets until the debugger resumes or leaves; REPLY first, when not empty.
  Resume Serve(const std::string &reply);
  void Apply(Resume resume);
  std::string StopReply(const cpu::DebugStop &stop) const;
  std::string Answer(const std::string &packet, bool &resumes, Resume &resume);
  std::string ReadRegisters();
  std::string WriteRegisters(const std::string &hex);
  std::string ReadRegister(const std::string &number);
  std::string WriteRegister(const std::string &assignment);
  std::string ReadMemory(const std::string &request);
  std::string WriteMemory(const std::string &request, bool binary);
  std::string SetStopPoint(const std::string &request, bool on);

  cpu::GuestCpu &cpu_;
  const RegisterLayout &layout_;
  PacketChannel channel_;
  LibraryList libraries_;
  std::string lastStop_ = "S05";
  bool swbreak_ = false;  // the debugger takes the swbreak stop reason
  bool detached_ = false;
  std::set<uint64_t> breakpoints_;
  struct WatchRequest {
    uint64_t address, size;
    bool reads, writes;
    bool operator<(const WatchRequest &other) const {
      return std::tie(address, size, reads, writes) < std::tie(other.address, other.size, other.reads, other.writes);
    }
  };
  std::set<WatchRequest> watches_;
};

// The signal a fault kind stops the debugger with, as gdb numbers signals: SIGSEGV (11) for
// faults of memory, SIGILL (4) for an undefined instruction, SIGBUS (10) for a misaligned
// device access, SIGABRT (6) for a halt or a broken calling convention, SIGXCPU (24) for a hang.
int SignalOf(const std::string &fault, const std::string &detail);

}  // namespace boardsim::debugger
