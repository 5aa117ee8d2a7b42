// LTE module detection: the known-module table, first match, and the failure paths.
#include "machine/machine.h"
#include "devices/usb_device.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

// The probe is run against lists of simulated USB devices, and its MMIO writes show which module
// it recognised. A match needs vendor and product from the same known pair, and the search ends
// there with four byte writes; without a match nothing is written. Most checks go through Boot and
// its report, while the last test drives a Machine directly because it must damage a protocol
// between setting up the board and starting the driver.
constexpr uint64_t kCpld = 0x80000000ull;

struct ModemCase {
  const char *what;
  uint32_t boardType;
  std::string usb;  // [[usb]] tables
  EFI_STATUS status;
  // Product ID first, then vendor ID, each low byte first: vendor 0x2C7C with product 0x0125 gives
  // 25 01 7C 2C. Empty means that no write is allowed.
  std::vector<uint64_t> cpld;  // bytes written to registers 0x13..0x16, in order
  const char *console;
};

std::string Usb(uint32_t vendor, uint32_t product, const char *fail = "") {
  return "[[usb]]\nvendor = " + std::to_string(vendor) + "\nproduct = " + std::to_string(product) + "\nfail = \"" +
         fail + "\"\n";
}

// Loaded as the shell does, so that the probe also runs where no USB device would release it.
TEST(ModemProbe, KnownModulesFirstMatchAndFailures) {
  const char *written = "Write LTE PID and VID to cpld.\n";
  // The two failure rows put a known module behind the failing device, and it must not be reached.
  // A descriptor failure ends the search with success, whereas a failed open becomes the driver's
  // status. The mixed pairs join the vendor of one known module to the product of the other and
  // must not match.
  const ModemCase cases[] = {
      {"other board", 0x12, Usb(0x2C7C, 0x0125), EFI_UNSUPPORTED, {}, ""},
      {"Quectel", 0x13, Usb(0x2C7C, 0x0125), EFI_SUCCESS, {0x25, 0x01, 0x7C, 0x2C}, written},
      {"second module", 0x13, Usb(0x1F3E, 0x0B47), EFI_SUCCESS, {0x47, 0x0B, 0x3E, 0x1F}, written},
      {"mixed pair 1", 0x13, Usb(0x2C7C, 0x0B47), EFI_SUCCESS, {}, ""},
      {"mixed pair 2", 0x13, Usb(0x1F3E, 0x0125), EFI_SUCCESS, {}, ""},
      {"first of two", 0x13, Usb(0x046D, 0xC31C) + Usb(0x1F3E, 0x0B47) + Usb(0x2C7C, 0x0125), EFI_SUCCESS,
       {0x47, 0x0B, 0x3E, 0x1F}, written},
      {"unknown only", 0x13, Usb(0x046D, 0xC31C) + Usb(0x0781, 0x5581), EFI_SUCCESS, {}, ""},
      {"descriptor fails first", 0x13, Usb(0x046D, 0xC31C, "descriptor") + Usb(0x2C7C, 0x0125), EFI_SUCCESS, {},
       "Usb Get Device Descriptor fail Device Error\n"},
      {"open fails", 0x13, Usb(0x046D, 0xC31C, "open") + Usb(0x2C7C, 0x0125), EFI_UNSUPPORTED, {},
       "Open UsbIo fail Unsupported\n"},
      {"no USB devices", 0x13, "", EFI_NOT_FOUND, {}, ""},
  };
  for (const auto &c : cases) {
    // The USB tables have to follow board_type, since a [[usb]] header ends the [platform] table.
    BootReport report = Boot("[platform]\nboard_type = " + std::to_string(c.boardType) + "\n" + c.usb +
                             "[boot]\norder = [\"ModemProbeDxe\"]\nunload = []\ndispatch = \"shell\"\n");
    EXPECT_EQ(Driver(report, "ModemProbeDxe").status, c.status) << c.what;
    std::vector<uint64_t> cpld;
    for (const auto &event : MmioIn(report, kCpld, kCpld + 0x100)) {
      EXPECT_EQ(event.kind, TraceKind::MmioWrite) << c.what << ": the CPLD is never read";
      cpld.push_back(event.value);
      // The value has already been pushed, so size() - 1 is this write's index: the first must hit
      // 0x80000013 and the fourth 0x80000016.
      EXPECT_EQ(event.address, kCpld + 0x13 + cpld.size() - 1) << c.what;
    }
    EXPECT_EQ(cpld, c.cpld) << c.what;
    EXPECT_EQ(report.consoleText, c.console) << c.what;
    // The handle array is freed on every path.
    EXPECT_TRUE(report.pool.live.empty()) << c.what;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // fault list.
    EXPECT_TRUE(report.faults.empty()) << c.what << ": " << FaultTexts(report).front();
  }
}

TEST(ModemProbe, OtherBoardsCallNoService) {
  // This boot uses dependency dispatch, so a USB device is fitted to let the driver start and
  // reach its board check.
  BootReport report = Boot("[platform]\nboard_type = 0x34\n" + Usb(0x2C7C, 0x0125) +
                           "[boot]\norder = [\"ModemProbeDxe\"]\nunload = []\n");
  EXPECT_TRUE(Calls(report, "LocateHandleBuffer").empty());
  EXPECT_TRUE(Calls(report, "HandleProtocol").empty());
}

TEST(ModemProbe, FailedSearchIsTheResult) {
  BootReport report = Boot("[platform]\nboard_type = 0x13\n" + Usb(0x2C7C, 0x0125) +
                           "[fail]\nLocateHandleBuffer = [1]\n[boot]\norder = [\"ModemProbeDxe\"]\nunload = []\n");
  EXPECT_EQ(Driver(report, "ModemProbeDxe").status, EFI_NOT_FOUND);
  EXPECT_EQ(report.consoleText, "");
}

// A device whose USB I/O opens without an interface counts as one that cannot be opened.
TEST(ModemProbe, OpenWithoutAnInterfaceIsNotFound) {
  BoardConfig board = Board("[platform]\nboard_type = 0x13\n" + Usb(0x2C7C, 0x0125) +
                            "[boot]\norder = [\"ModemProbeDxe\"]\nunload = []\n");
  PersistentState state;
  Machine machine(board, TestImageCache(), state);
  EFI_GUID usbIoGuid = EFI_USB_IO_PROTOCOL_GUID;
  // The protocol stays installed on the handle and only its interface pointer is cleared, so the
  // open itself can succeed and still yield nothing usable.
  machine.handles.FindProtocol(machine.platform.usbDevices[0]->handle, usbIoGuid)->interface = nullptr;
  std::string error;
  int index = machine.LoadAndStart("ModemProbeDxe", error);
  // A negative index means the load failed, so it must be ruled out before it is used on images.
  ASSERT_GE(index, 0) << error;
  EXPECT_EQ(machine.images[size_t(index)].status, EFI_NOT_FOUND);
  EXPECT_EQ(state.console, "Open UsbIo fail Not Found\n");
  EXPECT_TRUE(machine.faults.empty());
}

}  // namespace
}  // namespace boardsim::testing
