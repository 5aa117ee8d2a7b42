// Where the console UARTs deliver: the transcript of every byte that left a UART, and which
// UART the firmware wrote to first. Each UART names itself when it is written, so the console
// is known without searching the trace for UART addresses afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace boardsim {

class ConsoleSink {
 public:
  explicit ConsoleSink(std::string &transcript) : transcript_(transcript) {}

  // The firmware wrote to this UART: set-up or data, answered or not.
  void Written(const char *uart) {
    if (firstWritten_ == nullptr) firstWritten_ = uart;
  }
  // A byte left a UART.
  void Send(uint8_t byte) { transcript_.push_back(char(byte)); }

  // The console name of the first UART written ("pl011", "16550"), or "" while none was.
  const char *firstWritten() const { return firstWritten_ == nullptr ? "" : firstWritten_; }

 private:
  std::string &transcript_;  // outlives the machine: the console survives a reset
  const char *firstWritten_ = nullptr;
};

}  // namespace boardsim
