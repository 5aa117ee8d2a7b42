/*
 * Gets from an address text to one connected debugger socket. ParseDebugAddress fills a
 * DebugAddress, Listen binds it and reports the actual port, and AcceptOne takes a single
 * connection and gives up the listening socket. Failures come back as a return value with a
 * message, and descriptors that are returned belong to the caller.
 */
#include "listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace boardsim::debugger {

bool ParseDebugAddress(const std::string &text, DebugAddress &address, std::string &error) {
  // Set before the checks so each early return has its message; it is filled on success too, so
  // only the return value tells.
  error = "takes [HOST:]PORT (e.g. 1234 or 127.0.0.1:1234), not '" + text + "'";
  std::string host, port = text;
  // The last colon splits, so "[::1]:1234" gives host "::1" and port 1234.
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    for (char c : host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
    }
  }
  // Five digits at most keep stoul from overflowing; 70000 passes here and fails the range check
  // below.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long number = std::stoul(port);
  if (number > 65535) return false;
  // ADDRESS is changed only after all checks, and without a host it keeps the one it had.
  if (!host.empty()) address.host = host;
  address.port = uint16_t(number);
  return true;
}

int Listen(const DebugAddress &address, uint16_t &port, std::string &error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *found = nullptr;
  std::string service = std::to_string(address.port);
  int status = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    error = "cannot listen on " + address.host + ": " + gai_strerror(status);
    return -1;
  }
  int listening = -1;
  // A name may resolve to several addresses; the first that can be bound and listened on wins.
  for (addrinfo *at = found; at != nullptr && listening < 0; at = at->ai_next) {
    listening = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (listening < 0) continue;
    int on = 1;
    // Allows a restart on the same port while old connections linger in TIME_WAIT.
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(listening, at->ai_addr, at->ai_addrlen) != 0 || listen(listening, 1) != 0) {
      // The message is built before close, which may change errno.
      error = "cannot listen on " + address.host + ":" + service + ": " + std::strerror(errno);
      close(listening);
      listening = -1;
    }
  }
  freeaddrinfo(found);
  if (listening < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof(bound);
  // With port 0 the system picks one, and only the bound socket knows which.
  getsockname(listening, reinterpret_cast<sockaddr *>(&bound), &length);
  port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
  return listening;
}

int AcceptOne(int listening, std::string &error) {
  int connection;
  do {
    connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  } while (connection < 0 && errno == EINTR);
  if (connection < 0) error = std::string("cannot take the debugger's connection: ") + std::strerror(errno);
  // Closed on failure as well, so the caller must not use or close LISTENING afterwards.
  close(listening);
  if (connection >= 0) {
    int on = 1;
    // The protocol trades small packets and waits for each acknowledgement, which Nagle's
    // buffering would delay.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  }
  return connection;
}

}  // namespace boardsim::debugger
