// The pieces of the debugger's protocol that take what a debugger or the user sends: packet
// framing and checksums, binary escapes, the --gdb address, the library list.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "debugger/library_list.h"
#include "debugger/listener.h"
#include "debugger/remote_packet.h"

namespace boardsim::debugger {
namespace {

// A channel on one end of a socket pair; the test plays the debugger on the other.
struct Pair {
  int ends[2];
  Pair() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    // A channel that answers less than expected fails the test instead of hanging it.
    timeval wait{5, 0};
    setsockopt(ends[1], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  }
  ~Pair() { close(ends[1]); }
  void Write(const std::string &bytes) { ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string Read(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t n = read(ends[1], bytes.data() + got, count - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    return bytes.substr(0, got);
  }
};

TEST(RemotePacket, ChecksumsAcknowledgementsAndInterrupts) {
  Pair pair;
  PacketChannel channel(pair.ends[0]);
  // A wrong checksum is refused and the packet taken when sent again; the interrupt byte and
  // acknowledgements before a packet are not part of it.
  pair.Write("+\x03$m0,4#00$m0,4#fd");
  std::string data;
  ASSERT_TRUE(channel.Receive(data));
  EXPECT_EQ(data, "m0,4");
  EXPECT_TRUE(channel.interrupted());
  EXPECT_EQ(pair.Read(2), "-+");
  // A packet longer than any debugger sends is refused even with its checksum right.
  std::string huge(70000, 'a');
  uint8_t sum = 0;
  for (char c : huge) sum = uint8_t(sum + uint8_t(c));
  char digits[3];
  std::snprintf(digits, sizeof(digits), "%02x", sum);
  std::thread sender([&] { pair.Write("$" + huge + "#" + digits + "$g#67"); });
  ASSERT_TRUE(channel.Receive(data));
  sender.join();
  EXPECT_EQ(data, "g");
  EXPECT_EQ(pair.Read(2), "-+");
  // A packet sent is framed with its checksum and sent again until acknowledged.
  std::thread debugger([&] {
    std::string first = pair.Read(6);
    pair.Write("-");
    std::string second = pair.Read(6);
    pair.Write("+");
    EXPECT_EQ(first, "$OK#9a");
    EXPECT_EQ(second, "$OK#9a");
  });
  EXPECT_TRUE(channel.Send("OK"));
  debugger.join();
  // The debugger leaves: no packet, and the channel knows it.
  close(pair.ends[1]);
  pair.ends[1] = open("/dev/null", 0);
  EXPECT_FALSE(channel.Receive(data));
  EXPECT_FALSE(channel.open());
}

TEST(RemotePacket, BinaryEscapesAndHex) {
  std::string raw("a$b#c}d*e\0f", 11);
  std::string escaped = EscapeBinary(raw);
  EXPECT_EQ(escaped.find_first_of("$#*"), std::string::npos);
  std::vector<uint8_t> back = UnescapeBinary(escaped);
  EXPECT_EQ(std::string(back.begin(), back.end()), raw);

  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ParseHexBytes("00ff7A", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x7A}));
  EXPECT_EQ(HexBytes(bytes.data(), bytes.size()), "00ff7a");
  for (const char *bad : {"0", "0g", "zz"}) EXPECT_FALSE(ParseHexBytes(bad, bytes)) << bad;
  uint64_t value;
  EXPECT_TRUE(ParseHexNumber("ffffffffffffffff", value));
  EXPECT_EQ(value, ~0ull);
  for (const char *bad : {"", "10000000000000000", "12x"}) EXPECT_FALSE(ParseHexNumber(bad, value)) << bad;
}

TEST(DebugAddress, PortHostAndRefusals) {
  struct Case {
    const char *text;
    bool good;
    const char *host;
    uint16_t port;
  };
  const Case cases[] = {
      {"1234", true, "127.0.0.1", 1234},
      {"0", true, "127.0.0.1", 0},
      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
      {"localhost:1", true, "localhost", 1},
      {"[::1]:2000", true, "::1", 2000},
      {"", false, "", 0},
      {"65536", false, "", 0},
      {"12a", false, "", 0},
      {":1234", false, "", 0},
      {"host:", false, "", 0},
      {"a b:1", false, "", 0},
      {"-1", false, "", 0},
      {"123456", false, "", 0},
  };
  for (const Case &c : cases) {
    DebugAddress address;
    std::string error;
    EXPECT_EQ(ParseDebugAddress(c.text, address, error), c.good) << c.text;
    if (!c.good) {
      EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
}

// A PE image's first page: the headers with SECTIONS sections at these addresses.
std::vector<uint8_t> Headers(std::vector<uint32_t> sections) {
  std::vector<uint8_t> page(4096);
  page[0] = 'M';
  page[1] = 'Z';
  uint32_t pe = 0x80, optional = 0xF0;
  std::memcpy(&page[0x3C], &pe, 4);
  std::memcpy(&page[pe], "PE\0\0", 4);
  uint16_t count = uint16_t(sections.size());
  std::memcpy(&page[pe + 6], &count, 2);
  std::memcpy(&page[pe + 20], &optional, 2);
  for (size_t i = 0; i < sections.size(); i++) std::memcpy(&page[pe + 24 + optional + 40 * i + 12], &sections[i], 4);
  return page;
}

TEST(LibraryList, FirstSectionAndItsXml) {
  EXPECT_EQ(FirstSectionOffset(Headers({0x3000, 0x1000, 0x2000})), 0x1000u);
  EXPECT_EQ(FirstSectionOffset(Headers({})), 0u);
  std::vector<uint8_t> notPe = Headers({0x1000});
  notPe[0] = 'X';
  EXPECT_EQ(FirstSectionOffset(notPe), 0u);
  // A section table that runs off the page is read as far as it goes.
  std::vector<uint8_t> huge = Headers({0x1000});
  uint16_t many = 0xFFFF;
  std::memcpy(&huge[0x80 + 6], &many, 2);
  EXPECT_EQ(FirstSectionOffset(huge), 0x1000u);

  LibraryList list;
  list.Add(0x20000, "/images/A&B.debug", 0x1000);
  list.Add(0x10000, "/images/\"C\".debug", 0x400);
  list.Remove(0x30000);
  EXPECT_EQ(list.Xml(),
            "<library-list>\n"
            "  <library name=\"/images/&quot;C&quot;.debug\"><segment address=\"0x10400\"/></library>\n"
            "  <library name=\"/images/A&amp;B.debug\"><segment address=\"0x21000\"/></library>\n"
            "</library-list>\n");
  list.Remove(0x10000);
  list.Remove(0x20000);
  EXPECT_EQ(list.Xml(), "<library-list>\n</library-list>\n");
  EXPECT_EQ(CompanionPath("/a/b/Driver.efi"), "/a/b/Driver.debug");
}

}  // namespace
}  // namespace boardsim::debugger
