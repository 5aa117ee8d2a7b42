// The framing of the GDB remote protocol over a connected socket: `$data#checksum` packets,
// their acknowledgements, the escapes of binary data, and the interrupt byte a debugger sends
// while the guest runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardsim::debugger {

class PacketChannel {
 public:
  explicit PacketChannel(int socket) : socket_(socket) {}
  ~PacketChannel();
  PacketChannel(const PacketChannel &) = delete;
  PacketChannel &operator=(const PacketChannel &) = delete;

  // The next packet's data, acknowledged; a packet whose checksum is wrong is asked for again.
  // False when the debugger closed the connection. An interrupt byte met on the way sets
  // interrupted().
  bool Receive(std::string &data);
  // Sends DATA as one packet and waits for its acknowledgement; false when the connection is gone.
  bool Send(std::string_view data);
  // Without waiting: whether the debugger sent the interrupt byte (Ctrl-C) since last asked.
  bool PollInterrupt();
  bool interrupted() const { return interrupted_; }
  void ClearInterrupt() { interrupted_ = false; }
  bool open() const { return socket_ >= 0; }
  void Close();

 private:
  bool ReadByte(uint8_t &byte);
  int socket_;
  bool interrupted_ = false;
  std::string pending_;  // bytes read ahead
};

// `$`, `#`, `}` and `*` in binary data travel as `}` and the byte xor 0x20.
std::string EscapeBinary(std::string_view bytes);
std::vector<uint8_t> UnescapeBinary(std::string_view data);
// Lowercase hex of BYTES, in order; and back (false on an odd length or a non-hex digit).
std::string HexBytes(const uint8_t *bytes, size_t size);
bool ParseHexBytes(std::string_view hex, std::vector<uint8_t> &bytes);
// A hex number of at most 16 digits; false when TEXT is anything else.
bool ParseHexNumber(std::string_view text, uint64_t &value);

}  // namespace boardsim::debugger
