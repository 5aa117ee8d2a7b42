/*
 * Carries GDB remote protocol packets over a socket, with helpers for their hex and binary
 * encodings. Receive and Send both draw on ReadByte, which buffers in pending_ what recv returned
 * beyond the byte asked for, so the socket must not be read around it. An interrupt byte can
 * arrive between packets or before an acknowledgement; both methods note it in interrupted_ for
 * PollInterrupt. Payloads pass through unchanged, so callers escape and unescape binary data.
 */
#include "remote_packet.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace boardsim::debugger {
namespace {

constexpr uint8_t kInterrupt = 0x03;
constexpr size_t kLongestPacket = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Framed(std::string_view data) {
  uint8_t sum = 0;
  // The checksum is the byte sum modulo 256: "OK" is 0x4f + 0x4b = 0x9a, framed as "$OK#9a".
  for (char c : data) sum = uint8_t(sum + uint8_t(c));
  static const char kDigits[] = "0123456789abcdef";
  std::string packet = "$";
  packet += data;
  packet += '#';
  packet += kDigits[sum >> 4];
  packet += kDigits[sum & 15];
  return packet;
}

}  // namespace

PacketChannel::~PacketChannel() { Close(); }

void PacketChannel::Close() {
  if (socket_ >= 0) close(socket_);
  // Marks the channel closed, so a second Close, as from the destructor, does nothing.
  socket_ = -1;
}

bool PacketChannel::ReadByte(uint8_t &byte) {
  if (!pending_.empty()) {
    byte = uint8_t(pending_[0]);
    pending_.erase(0, 1);
    return true;
  }
  if (socket_ < 0) return false;
  char buffer[4096];
  ssize_t got;
  do {
    got = recv(socket_, buffer, sizeof(buffer), 0);
  } while (got < 0 && errno == EINTR);
  // Zero means the debugger hung up; that and an error both close the channel, which later calls
  // see as a failed read.
  if (got <= 0) {
    Close();
    return false;
  }
  pending_.assign(buffer, size_t(got));
  byte = uint8_t(pending_[0]);
  pending_.erase(0, 1);
  return true;
}

bool PacketChannel::Receive(std::string &data) {
  uint8_t byte;
  for (;;) {
    // Anything before the start of a packet: acknowledgements, and the interrupt byte.
    do {
      if (!ReadByte(byte)) return false;
      if (byte == kInterrupt) interrupted_ = true;
    } while (byte != '$');
    // Drops what a refused attempt left behind before the packet is read again.
    data.clear();
    uint8_t sum = 0;
    while (ReadByte(byte) && byte != '#') {
      data += char(byte);
      sum = uint8_t(sum + byte);
    }
    // Longer than any packet a debugger sends (it keeps to the PacketSize it was told): refused.
    if (data.size() > kLongestPacket) sum = uint8_t(sum + 1);
    uint8_t high, low;
    // The loop above also ends when the connection fails, and ReadByte has then closed the
    // channel.
    if (!open() || !ReadByte(high) || !ReadByte(low)) return false;
    int given = HexDigit(char(high)) * 16 + HexDigit(char(low));
    // The digits are tested on their own because HexDigit gives -1 for a bad one, which would
    // spoil the sum in GIVEN.
    bool good = HexDigit(char(high)) >= 0 && HexDigit(char(low)) >= 0 && given == sum;
    const char answer = good ? '+' : '-';
    // MSG_NOSIGNAL turns a vanished debugger into an error here instead of a SIGPIPE that ends the
    // process.
    if (send(socket_, &answer, 1, MSG_NOSIGNAL) != 1) {
      Close();
      return false;
    }
    if (good) return true;
  }
}

bool PacketChannel::Send(std::string_view data) {
  std::string packet = Framed(data);
  // A "-" asks for the packet again; after eight refusals the send fails with the socket still
  // open, and the session then detaches.
  for (int attempt = 0; attempt < 8; attempt++) {
    size_t sent = 0;
    // send may take only part of the packet, so the rest follows from where it stopped.
    while (sent < packet.size()) {
      ssize_t done = send(socket_, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        Close();
        return false;
      }
      sent += size_t(done);
    }
    uint8_t answer;
    do {
      if (!ReadByte(answer)) return false;
      if (answer == kInterrupt) interrupted_ = true;
    } while (answer != '+' && answer != '-');
    if (answer == '+') return true;
  }
  return false;
}

bool PacketChannel::PollInterrupt() {
  if (interrupted_) return true;
  if (socket_ < 0 || !pending_.empty()) {
    for (size_t i = 0; i < pending_.size(); i++) {
      if (uint8_t(pending_[i]) == kInterrupt) {
        pending_.erase(0, i + 1);
        return true;
      }
    }
    return false;
  }
  pollfd ready{socket_, POLLIN, 0};
  // A zero timeout returns at once, so asking does not hold up the running guest.
  if (poll(&ready, 1, 0) <= 0) return false;
  uint8_t byte;
  // Only what arrived: a debugger sends nothing but the interrupt byte while the guest runs.
  while (poll(&ready, 1, 0) > 0 && ReadByte(byte)) {
    if (byte == kInterrupt) {
      interrupted_ = true;
      break;
    }
  }
  return interrupted_;
}

std::string EscapeBinary(std::string_view bytes) {
  std::string escaped;
  for (char c : bytes) {
    // These characters have a meaning in a frame, `*` marking run lengths in replies. "#" (0x23)
    // becomes "}" and 0x03.
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      escaped += '}';
      escaped += char(c ^ 0x20);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::vector<uint8_t> UnescapeBinary(std::string_view data) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < data.size(); i++) {
    // A "}" at the very end has nothing to escape and is kept as it is.
    if (data[i] == '}' && i + 1 < data.size()) {
      bytes.push_back(uint8_t(data[++i] ^ 0x20));
    } else {
      bytes.push_back(uint8_t(data[i]));
    }
  }
  return bytes;
}

std::string HexBytes(const uint8_t *bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (size_t i = 0; i < size; i++) {
    // Bytes keep their memory order: a little-endian 32-bit 0x1234 is written "34120000".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

bool ParseHexBytes(std::string_view hex, std::vector<uint8_t> &bytes) {
  // Refused before BYTES is touched; a bad digit later leaves the bytes parsed so far. Empty text
  // gives no bytes and succeeds.
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(uint8_t(high * 16 + low));
  }
  return true;
}

bool ParseHexNumber(std::string_view text, uint64_t &value) {
  // Sixteen digits fill 64 bits exactly, so the value cannot overflow.
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    // "1f" is 1 * 16 + 15 = 31. A bad digit leaves a partial value, to be ignored on false.
    value = value * 16 + uint64_t(digit);
  }
  return true;
}

}  // namespace boardsim::debugger
