// Where boardsim waits for a debugger: [HOST:]PORT, the loopback address unless a host is
// named; the listening socket and the one connection it takes.
#pragma once

#include <cstdint>
#include <string>

namespace boardsim::debugger {

struct DebugAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
};

// [HOST:]PORT, HOST an address or a name ([ADDRESS] for IPv6); false with ERROR on anything else.
bool ParseDebugAddress(const std::string &text, DebugAddress &address, std::string &error);

// Listens at ADDRESS; returns the socket and sets the port it got, or -1 with ERROR.
int Listen(const DebugAddress &address, uint16_t &port, std::string &error);
// Waits for one debugger on LISTENING, then stops listening; -1 with ERROR when it cannot.
int AcceptOne(int listening, std::string &error);

}  // namespace boardsim::debugger
