// The DIMM width report to the BMC: channel numbering, record order and failures.
#include "scenario.h"

namespace boardsim::testing {
namespace dimm_bus_report_test {
namespace {

// Tests describe a board as TOML text with Board, boot it through Boot and inspect the BootReport
// that comes back. DimmRequest picks the width request out of the recorded BMC traffic, and
// Request assembles the bytes it is compared with. Console text, driver status and recorded MMIO
// accesses are checked beside it. The report driver is the single entry in the boot order and no
// unload is asked for, so what is seen comes from its entry point.
constexpr uint64_t kChipVariant = 0x700A0F802ECull;
constexpr uint64_t kFourChannelFlag = 0x700A0F812C4ull;

// A channel the board marks as present, numbered before the driver's mapping. An empty dimms list
// still makes the channel present, which differs from leaving the Channel out.
struct Channel {
  int socket, channel;
  std::vector<std::pair<int, int>> dimms;  // slot, width
};

// The extra text lands between the [platform] keys and [memory_map], so it can open a table of its
// own such as [bmc]. The result ends inside [boot], which lets Failures append a dispatch key.
std::string Board(uint32_t type, uint32_t chip, const std::vector<Channel> &channels, const std::string &extra = "") {
  std::string text = "[platform]\nboard_type = " + std::to_string(type) + "\nchip_variant = " + std::to_string(chip) +
                     "\n" + extra + "\n[memory_map]\n";
  for (const auto &c : channels) {
    text += "[[memory_map.channel]]\nsocket = " + std::to_string(c.socket) + "\nchannel = " + std::to_string(c.channel) +
            "\ndimms = [";
    for (size_t i = 0; i < c.dimms.size(); i++) {
      text += (i ? ", " : "") + std::string("{ slot = ") + std::to_string(c.dimms[i].first) +
              ", width = " + std::to_string(c.dimms[i].second) + " }";
    }
    text += "]\n";
  }
  return text + "[boot]\norder = [\"DimmBusReportDxe\"]\nunload = []\n";
}

// The data bytes of the DIMM width request (sub-function 0x44), empty when none was sent.
std::vector<uint8_t> DimmRequest(const BootReport &report) {
  for (const auto &request : report.bmc.requests) {
    // The size check must come first: a request shorter than four bytes has no byte 3 to compare.
    if (request.data.size() >= 4 && request.data[3] == 0x44) return request.data;
  }
  return {};
}

// Byte 4 of the header counts records of four bytes each. With no records the result is still 30
// 1A 5E 44 00, so an empty report must be sent, not skipped: DimmRequest returns no bytes at all
// when nothing was sent.
std::vector<uint8_t> Request(std::vector<uint8_t> records) {
  std::vector<uint8_t> data = {0x30, 0x1A, 0x5E, 0x44, uint8_t(records.size() / 4)};
  data.insert(data.end(), records.begin(), records.end());
  return data;
}

struct MapCase {
  const char *what;
  uint32_t type, chip;
  std::vector<Channel> channels;
  std::vector<uint8_t> records;
};

TEST(DimmBusReport, ChannelMappingAndRecordOrder) {
  // A record holds the width, the socket in the high nibble with the mapped channel in the low
  // one, the slot and a zero. Socket 1, channel 1 becomes 0x14 on variant B (channel 4) and 0x12
  // on variant A (channel 2). In the ordering row the widths 1 to 4 act as labels for input listed
  // out of order, and they must come back as 4, 3, 2, 1.
  const MapCase cases[] = {
      {"eight channels, variant B", 0x14, 0x8534, {{1, 1, {{1, 0x48}}}}, {0x48, 0x14, 0x01, 0x00}},
      {"eight channels, variant A", 0x14, 0x1234, {{1, 1, {{1, 0x48}}}}, {0x48, 0x12, 0x01, 0x00}},
      {"four channels", 0x06, 0, {{0, 0, {{0, 0x40}}}}, {0x40, 0x03, 0x00, 0x00}},
      {"identity on 0x13", 0x13, 0x8534, {{0, 2, {{0, 0x48}}}}, {0x48, 0x02, 0x00, 0x00}},
      {"0x13 reads channels 0 to 3 only", 0x13, 0, {{0, 5, {{0, 0x48}}}, {2, 3, {{1, 0x20}}}}, {0x20, 0x23, 0x01, 0x00}},
      {"socket, then channel index, then slot", 0x14, 0,
       {{1, 0, {{0, 1}}}, {0, 7, {{1, 2}, {0, 3}}}, {0, 1, {{0, 4}}}},
       {4, 0x02, 0, 0, 3, 0x05, 0, 0, 2, 0x05, 1, 0, 1, 0x16, 0, 0}},
      {"present channel without DIMMs", 0x14, 0, {{0, 0, {}}}, {}},
      {"nothing present", 0x14, 0, {}, {}},
  };
  for (const auto &c : cases) {
    BootReport report = Boot(Board(c.type, c.chip, c.channels));
    EXPECT_EQ(DimmRequest(report), Request(c.records)) << c.what;
    EXPECT_EQ(report.consoleText, "DIMM width report count:" + std::to_string(c.records.size() / 4) + "\n") << c.what;
    EXPECT_EQ(Driver(report, "DimmBusReportDxe").status, EFI_SUCCESS) << c.what;
  }
}

// A present channel is mapped even when no DIMM is fitted: the chip variant is read for it.
TEST(DimmBusReport, PresentChannelIsMappedEvenWithoutDimms) {
  EXPECT_EQ(MmioIn(Boot(Board(0x14, 0, {{0, 0, {}}})), kChipVariant, kChipVariant + 4).size(), 1u);
  EXPECT_TRUE(MmioIn(Boot(Board(0x14, 0, {})), kChipVariant, kChipVariant + 4).empty());
}

TEST(DimmBusReport, FullyPopulatedBoardSendsFortyEightRecords) {
  std::vector<Channel> channels;
  for (int socket = 0; socket < 3; socket++) {
    // Three sockets of eight channels with two slots give 48 records, so the request is 5 + 48 * 4
    // = 197 bytes.
    for (int channel = 0; channel < 8; channel++) channels.push_back({socket, channel, {{0, 0x48}, {1, 0x48}}});
  }
  std::vector<uint8_t> request = DimmRequest(Boot(Board(0x14, 0, channels)));
  ASSERT_EQ(request.size(), 197u);
  EXPECT_EQ(request[4], 48);
}

TEST(DimmBusReport, FourChannelFlag) {
  auto flag = [](uint32_t type) {
    auto writes = MmioIn(Boot(Board(type, 0, {{0, 0, {{0, 0x48}}}})), kFourChannelFlag, kFourChannelFlag + 4);
    // All ones stands for a flag that was never touched, so the 0x14 case passes only if 0 really
    // was recorded.
    return writes.empty() ? ~0ull : writes.back().value;
  };
  EXPECT_EQ(flag(0x38), 1u);
  EXPECT_EQ(flag(0x13), 1u);
  EXPECT_EQ(flag(0x14), 0u);
}

struct FailureCase {
  const char *what;
  std::string board;
  EFI_STATUS status;
  const char *console;
  bool sent;
};

TEST(DimmBusReport, Failures) {
  const std::vector<Channel> one = {{0, 0, {{0, 0x48}}}};
  std::string noHob = Board(0x14, 0, {});
  // Cutting the 13-character header removes the whole table, because a board without channels has
  // no [[memory_map.channel]] entry to bring it back.
  noHob.replace(noHob.find("[memory_map]\n"), 13, "");
  const FailureCase cases[] = {
      {"no IPMI transport", Board(0x14, 0, one, "[bmc]\npresent = false"), EFI_NOT_FOUND,
       "Locate IPMI protocol for dimm width report failed!Not Found\n", false},
      {"no memory information HOB", noHob, EFI_NOT_FOUND, "Could not get MemoryMap Guid hob\n", false},
      {"transport error", Board(0x14, 0, one, "[bmc]\ntransport_error = true"), EFI_DEVICE_ERROR,
       "DIMM width report count:1\nReport DIMM width to BMC failed!Device Error\n", true},
  };
  for (const auto &c : cases) {
    // Loaded as the shell does: without the transport the dispatcher would never start the driver.
    BootReport report = Boot(c.board + "dispatch = \"shell\"\n");
    EXPECT_EQ(Driver(report, "DimmBusReportDxe").status, c.status) << c.what;
    EXPECT_EQ(report.consoleText, c.console) << c.what;
    EXPECT_EQ(!DimmRequest(report).empty(), c.sent) << c.what;
  }
}

}  // namespace
}  // namespace dimm_bus_report_test
}  // namespace boardsim::testing
