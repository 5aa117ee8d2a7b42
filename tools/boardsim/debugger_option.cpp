/*
 * Lets a debugger drive the emulated processor during a boot. Check parses the address, Attach
 * opens the port, waits for one connection and begins a session on the processor of the images'
 * architecture, and End reports the exit status and drops the session. The calls must come in that
 * order, with the boot between Attach and End; without --gdb all three do nothing.
 */
#include "debugger_option.h"

#include <iostream>

#include "cpu/guest_cpu.h"

namespace boardsim {

void DebuggerOption::AddTo(CLI::App &command) {
  option_ = command
                .add_option("--gdb", text_,
                            "wait for a debugger (gdb-multiarch, lldb, an IDE) on [HOST:]PORT and serve it the guest "
                            "processor of the shipped images (--images aarch64 or x64); HOST is 127.0.0.1 (this "
                            "machine only) unless given; port 0 picks a free one")
                ->type_name("[HOST:]PORT");
}

void DebuggerOption::Check() {
  if (option_ == nullptr || option_->count() == 0) return;
  std::string error;
  if (!debugger::ParseDebugAddress(text_, address_, error)) command_line::Refuse(kExitUsage, "--gdb " + error);
}

void DebuggerOption::Attach(const PreparedBoard &prepared) {
  if (option_ == nullptr || option_->count() == 0) return;
  ImageKind kind = prepared.board.boot.images;
  if (kind == ImageKind::kHost) {
    command_line::Refuse(kExitUsage, "--gdb debugs the shipped images on the emulated processor: add --images aarch64 "
                                     "or --images x64");
  }
  cpu::GuestCpu &processor = cpu::GuestCpu::For(kind == ImageKind::kAarch64 ? cpu::Arch::kAarch64 : cpu::Arch::kX64);
  std::string error;
  if (!processor.ready(error)) command_line::Refuse(kExitUsage, "--gdb: " + error);
  // Listen fills this in, so with port 0 the message names the port that was really picked.
  uint16_t port = 0;
  int listening = debugger::Listen(address_, port, error);
  if (listening < 0) command_line::Refuse(kExitUsage, "--gdb " + error);
  // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" with port 1234
  // becomes "[::1]:1234".
  std::string where = (address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host) +
                      ":" + std::to_string(port);
  std::cerr << "boardsim: waiting for a debugger on " << where << " (gdb-multiarch -ex 'target remote " << where
            << "')" << std::endl;
  int connection = debugger::AcceptOne(listening, error);
  if (connection < 0) command_line::Refuse(kExitUsage, "--gdb " + error);
  session_ = std::make_unique<debugger::GdbSession>(processor, connection);
  session_->Begin();
}

void DebuggerOption::End(int status) {
  if (session_ == nullptr) return;
  session_->End(status);
  // Dropping the session makes a second End harmless.
  session_.reset();
}

}  // namespace boardsim
