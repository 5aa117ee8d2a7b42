// --gdb [HOST:]PORT on the commands that boot: the boot waits for a debugger and serves the
// GDB remote protocol for the guest processor until the command ends.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "board_options.h"
#include "debugger/gdb_session.h"
#include "debugger/listener.h"

namespace boardsim {

class DebuggerOption {
 public:
  void AddTo(CLI::App &command);
  // Refuses a value that is no address (status 2, one line); before anything else is done.
  void Check();
  // With --gdb: listens, says where on standard error, and waits for the debugger, which then
  // follows the boots of PREPARED's shipped images. Refuses host images (status 2).
  void Attach(const PreparedBoard &prepared);
  // The boot is over with STATUS: the debugger hears that the program exited.
  void End(int status);

 private:
  std::string text_;
  CLI::Option *option_ = nullptr;
  debugger::DebugAddress address_;
  std::unique_ptr<debugger::GdbSession> session_;
};

}  // namespace boardsim
