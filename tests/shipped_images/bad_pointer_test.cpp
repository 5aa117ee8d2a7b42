// Pointers a shipped image passes to services: one that lies outside the memory the driver may
// reach with the access the service makes (unmapped, the emulator's own heap, a read-only page of
// the image for an output) is a bad-pointer fault of the driver that ends the boot; the emulator
// never reads or writes through it. The same calls with good pointers are served.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <platform/ipmi_interface.h>
#include <uefi/device_path_nodes.h>
#include <uefi/protocols/device_path.h>
#include <uefi/protocols/disk_info.h>
#include <uefi/protocols/hii_database.h>
#include <uefi/protocols/hii_string.h>
#include <uefi/protocols/pcd.h>
#include <uefi/protocols/usb_io.h>

#include "patched_image.h"
#include "scenario.h"
#include "service_call_code.h"

namespace boardsim::testing {
namespace {

// Steps name the service by its structure member and offsetof turns that into the table offset the
// guest code calls through, so no offset is written by hand.
#define BS(Member) BootService(offsetof(EFI_BOOT_SERVICES, Member))
#define RT(Member) RuntimeService(offsetof(EFI_RUNTIME_SERVICES, Member))
// A member of the interface the last Locate left at scratch byte 0.
#define MEMBER(Type, Member) InterfaceMember(0, offsetof(Type, Member))

// What the guest code's data holds, at these offsets.
constexpr uint64_t kPcdGuid = 0, kIpmiGuid = 16, kHiiDatabaseGuid = 32, kHiiStringGuid = 48, kDiskInfoGuid = 64,
                   kUsbIoGuid = 80, kDevicePathGuid = 96, kVariableGuid = 112, kVariableName = 128, kLanguage = 144,
                   kLongPackageList = 152, kRunawayDevicePath = 176, kDataBytes = 184;
// The variable the board holds, its name and GUID as in the data.
constexpr char16_t kSeedName[] = u"Seed";
// Has to spell the same GUID as the guid string of the variable in kBoard, just as kSeedName has
// to match its name. GetVariable looks a variable up by both, so if either drifted apart the cases
// that read Seed would no longer reach the variable's data.
const EFI_GUID kSeedGuid = {0x6d3f0a52, 0x1c2b, 0x4e55, {0x9a, 0x31, 0x20, 0x77, 0x4b, 0x0e, 0x61, 0xd8}};
// What the package list's header states: more than the image holds.
constexpr uint32_t kLongListBytes = 1u << 20;

// Copies the object's raw bytes to an offset that need not be aligned. There is no bounds check,
// so at + sizeof(T) has to stay within the vector. Arrays are deduced with their full size,
// terminator included: kSeedName takes 10 bytes (128 to 137) and "en-US" takes 6 (144 to 149),
// each ending before the next offset in use.
template <typename T> void Put(std::vector<uint8_t> &data, uint64_t at, const T &value) {
  std::memcpy(data.data() + at, &value, sizeof(value));
}

// Builds the constant data that goes into the patched image beside the guest code. Each item is
// placed by its named offset, so the order of the calls does not matter, but a larger item needs
// the offsets after it and kDataBytes moved.
std::vector<uint8_t> GuestData() {
  // Starting from zeros leaves the gaps between items, and the bytes after the last one, with
  // fixed contents, so each boot gets the same data.
  std::vector<uint8_t> data(kDataBytes, 0);
  Put(data, kPcdGuid, EFI_GUID(PCD_PROTOCOL_GUID));
  Put(data, kIpmiGuid, EFI_GUID(IPMI_INTERFACE_PROTOCOL_GUID));
  Put(data, kHiiDatabaseGuid, EFI_GUID(EFI_HII_DATABASE_PROTOCOL_GUID));
  Put(data, kHiiStringGuid, EFI_GUID(EFI_HII_STRING_PROTOCOL_GUID));
  Put(data, kDiskInfoGuid, EFI_GUID(EFI_DISK_INFO_PROTOCOL_GUID));
  Put(data, kUsbIoGuid, EFI_GUID(EFI_USB_IO_PROTOCOL_GUID));
  Put(data, kDevicePathGuid, EFI_GUID(EFI_DEVICE_PATH_PROTOCOL_GUID));
  Put(data, kVariableGuid, kSeedGuid);
  Put(data, kVariableName, kSeedName);
  Put(data, kLanguage, "en-US");
  EFI_HII_PACKAGE_LIST_HEADER list{};
  // Just the 20-byte header is stored, while its length field claims 1 << 20 = 1048576 bytes. That
  // number reappears in the fault text the NewPackageList case expects, so the two change
  // together.
  list.PackageLength = kLongListBytes;
  Put(data, kLongPackageList, list);
  // A node that claims 64 KiB, far past the end of the image it lies in.
  const uint8_t runaway[] = {HARDWARE_DEVICE_PATH, 1, 0xFF, 0xFF};
  // A device path node is type, subtype and a little-endian 16-bit length, so FF FF reads as
  // 65535. A walk that trusts it looks for the next node 176 + 65535 = 65711 bytes from the start
  // of this data.
  Put(data, kRunawayDevicePath, runaway);
  return data;
}

// The board supplies what the steps look for: a BMC for the IPMI cases, a disk for the disk-info
// ones, a USB device for the descriptor ones and the Seed variable for GetVariable. The boot order
// names one driver, the one whose entry point is replaced, so a fault in the report comes from the
// steps under test.
const char *const kBoard = R"(
[bmc]
present = true

[[variable]]
name = "Seed"
guid = "6d3f0a52-1c2b-4e55-9a31-20774b0e61d8"
attributes = 0x7
data = "01 02 03 04"

[[disk]]
interface = "ahci"
channel = 0
model = "Micron_5300_MTFDDAK480TDS"
sectors = 937703088
device_path = "pci-sata"

[[usb]]
vendor = 0x2C7C
product = 0x0125

[boot]
order = ["PinDirectionDxe"]
unload = []
)";

// Finds the protocol whose GUID is at data byte GUID and leaves its interface at scratch byte 0.
GuestStep Locate(uint64_t guid) { return GuestCall{BS(LocateProtocol), {Data(guid), Constant(0), Scratch(0)}}; }

// Both values also appear as text in the expected fault details (0x1230 and 0x2000), so changing
// one here means changing those words too.
constexpr uint64_t kUnmapped = 0x1230, kLowPage = 0x2000;

// One boot's worth of guest code and the fault it should end in. The steps run in order and the
// last one makes the bad call; the earlier ones prepare scratch memory or locate an interface. The
// words are searched for separately, so a case can leave out an address that is not known
// beforehand and stop at "= 0x".
struct BadPointerCase {
  const char *what;
  std::vector<GuestStep> steps;
  std::vector<const char *> words;  // the fault's detail holds each
};

// The byte counts are the size of the access the service makes: 16 for a GUID, or for a copy or
// checksum of 16 bytes, and 8 for a pointer, handle or size.
const char *const kRead16 = "16 bytes there are not memory the driver may read";
// Parameters that are both read and written are expected to fail with this text as well, which is
// why the handle of InstallProtocolInterface and the size of GetString use it and not a read
// message.
const char *const kWrite8 = "8 bytes there are not memory the driver may write";
// A string argument carries no length, so its fault speaks of a missing end and gives no byte
// count.
const char *const kUnterminated = "the string does not end in memory the driver may read";

// Scratch is used in 8-byte slots. Locate overwrites slot 0, so platform cases keep sizes at byte
// 8 and pass Loaded(0) as the protocol's own first argument. For buffers with a stated size the
// expected count is that size and not the length of the real data: Seed holds 4 bytes, but
// GetVariable is told 16 and the fault has to say 16. Pairs in a protocol list are counted from 1,
// so "protocol GUID 2" is the fourth argument, after the handle and the first pair.
const BadPointerCase kBadPointerCases[] = {
    // Boot services.
    {"a protocol GUID in no memory", {GuestCall{BS(LocateProtocol), {Constant(kUnmapped), Constant(0), Scratch(0)}}},
     {"LocateProtocol was given Protocol = 0x1230", kRead16}},
    {"an interface written into the emulator's heap",
     {GuestCall{BS(LocateProtocol), {Data(kPcdGuid), Constant(0), ImageHandle()}}},
     {"LocateProtocol was given Interface = 0x", kWrite8}},
    {"a pool buffer written to a low page",
     {GuestCall{BS(AllocatePool), {Constant(EfiBootServicesData), Constant(16), Constant(kLowPage)}}},
     {"AllocatePool was given Buffer = 0x2000", kWrite8}},
    {"a pool buffer written into the image's code",
     {GuestCall{BS(AllocatePool), {Constant(EfiBootServicesData), Constant(16), EntryPoint()}}},
     {"AllocatePool was given Buffer = 0x", kWrite8}},
    {"an event written to a low page",
     {GuestCall{BS(CreateEvent), {Constant(0), Constant(TPL_CALLBACK), Constant(0), Constant(0), Constant(kLowPage)}}},
     {"CreateEvent was given Event = 0x2000", kWrite8}},
    {"a handle read from no memory",
     {GuestCall{BS(InstallProtocolInterface),
                {Constant(kUnmapped), Data(kPcdGuid), Constant(EFI_NATIVE_INTERFACE), Constant(0)}}},
     {"InstallProtocolInterface was given Handle = 0x1230", kWrite8}},
    {"the second GUID of a list in no memory",
     {GuestStore{0, Constant(0)},
      GuestCall{BS(InstallMultipleProtocolInterfaces),
                {Scratch(0), Data(kPcdGuid), Constant(0), Constant(kUnmapped), Constant(0), Constant(0)}}},
     {"InstallMultipleProtocolInterfaces was given protocol GUID 2 = 0x1230", kRead16}},
    {"a device path that runs out of the image",
     {GuestStore{0, Constant(0)},
      GuestCall{BS(InstallMultipleProtocolInterfaces),
                {Scratch(0), Data(kDevicePathGuid), Data(kRunawayDevicePath), Constant(0)}}},
     {"InstallMultipleProtocolInterfaces was given protocol interface 1 = 0x",
      "the device path does not end in memory the driver may read"}},
    {"a handle count written into the image's code",
     {GuestCall{BS(LocateHandleBuffer), {Constant(ByProtocol), Data(kPcdGuid), Constant(0), EntryPoint(), Scratch(0)}}},
     {"LocateHandleBuffer was given NoHandles = 0x", kWrite8}},
    {"a handle buffer smaller than its stated size",
     {GuestStore{8, Constant(64)},
      GuestCall{BS(LocateHandle), {Constant(ByProtocol), Data(kPcdGuid), Constant(0), Scratch(8), EntryPoint()}}},
     {"LocateHandle was given Buffer = 0x", "64 bytes there are not memory the driver may write"}},
    {"CRC data in no memory",
     {GuestCall{BS(CalculateCrc32), {Constant(kUnmapped), Constant(16), Scratch(0)}}},
     {"CalculateCrc32 was given Data = 0x1230", kRead16}},
    {"a copy to a low page",
     {GuestCall{BS(CopyMem), {Constant(kLowPage), Data(kPcdGuid), Constant(16)}}},
     {"CopyMem was given Destination = 0x2000", "16 bytes there are not memory the driver may write"}},
    {"a copy from the emulator's heap", {GuestCall{BS(CopyMem), {Scratch(0), ImageHandle(), Constant(16)}}},
     {"CopyMem was given Source = 0x", kRead16}},
    {"a fill of the image's code", {GuestCall{BS(SetMem), {EntryPoint(), Constant(16), Constant(0)}}},
     {"SetMem was given Buffer = 0x", "16 bytes there are not memory the driver may write"}},

    // Runtime services.
    {"a variable name in no memory",
     {GuestCall{RT(GetVariable),
                {Constant(kUnmapped), Data(kVariableGuid), Constant(0), Scratch(0), Scratch(8)}}},
     {"GetVariable was given VariableName = 0x1230", kUnterminated}},
    {"variable data written into the image's code",
     {GuestStore{0, Constant(16)},
      GuestCall{RT(GetVariable), {Data(kVariableName), Data(kVariableGuid), Constant(0), Scratch(0), EntryPoint()}}},
     {"GetVariable was given Data = 0x", "16 bytes there are not memory the driver may write"}},
    {"variable data read from a low page",
     {GuestCall{RT(SetVariable),
                {Data(kVariableName), Data(kVariableGuid), Constant(7), Constant(4), Constant(kLowPage)}}},
     {"SetVariable was given Data = 0x2000", "4 bytes there are not memory the driver may read"}},
    {"a variable name size in no memory",
     {GuestCall{RT(GetNextVariableName), {Constant(kUnmapped), Scratch(8), Scratch(64)}}},
     {"GetNextVariableName was given VariableNameSize = 0x1230", kWrite8}},
    {"the time written into the image's code", {GuestCall{RT(GetTime), {EntryPoint(), Constant(0)}}},
     {"GetTime was given Time = 0x", "16 bytes there are not memory the driver may write"}},

    // Platform protocols.
    {"an IPMI request read from no memory",
     {Locate(kIpmiGuid), GuestStore{8, Constant(64)},
      GuestCall{MEMBER(IPMI_INTERFACE_PROTOCOL, SendCommand),
                {Loaded(0), Constant(0x0118), Constant(kUnmapped), Constant(4), Scratch(16), Scratch(8), Constant(0)}}},
     {"SendCommand was given SendData = 0x1230", "4 bytes there are not memory the driver may read"}},
    {"an IPMI response written into the image's code",
     {Locate(kIpmiGuid), GuestStore{8, Constant(64)},
      GuestCall{MEMBER(IPMI_INTERFACE_PROTOCOL, SendCommand),
                {Loaded(0), Constant(0x0118), Constant(0), Constant(0), EntryPoint(), Scratch(8), Constant(0)}}},
     {"SendCommand was given RecvData = 0x", "64 bytes there are not memory the driver may write"}},
    {"a package list longer than the memory it lies in",
     {Locate(kHiiDatabaseGuid),
      GuestCall{MEMBER(EFI_HII_DATABASE_PROTOCOL, NewPackageList),
                {Loaded(0), Data(kLongPackageList), Constant(0), Scratch(8)}}},
     {"NewPackageList was given PackageList = 0x", "1048576 bytes there are not memory the driver may read"}},
    {"a handle-buffer length in no memory",
     {Locate(kHiiDatabaseGuid),
      GuestCall{MEMBER(EFI_HII_DATABASE_PROTOCOL, ListPackageLists),
                {Loaded(0), Constant(EFI_HII_PACKAGE_TYPE_ALL), Constant(0), Constant(kUnmapped), Constant(0)}}},
     {"ListPackageLists was given HandleBufferLength = 0x1230", kWrite8}},
    {"a string size in no memory",
     {Locate(kHiiStringGuid),
      GuestCall{MEMBER(EFI_HII_STRING_PROTOCOL, GetString),
                {Loaded(0), Data(kLanguage), Constant(0), Constant(1), Constant(0), Constant(kUnmapped), Constant(0)}}},
     {"GetString was given StringSize = 0x1230", kWrite8}},
    {"IDENTIFY data written into the image's code",
     {Locate(kDiskInfoGuid), GuestStore{8, Constant(512)},
      GuestCall{MEMBER(EFI_DISK_INFO_PROTOCOL, Identify), {Loaded(0), EntryPoint(), Scratch(8)}}},
     {"Identify was given IdentifyData = 0x", "512 bytes there are not memory the driver may write"}},
    {"an IDE channel written to a low page",
     {Locate(kDiskInfoGuid),
      GuestCall{MEMBER(EFI_DISK_INFO_PROTOCOL, WhichIde), {Loaded(0), Constant(kLowPage), Scratch(8)}}},
     {"WhichIde was given IdeChannel = 0x2000", "4 bytes there are not memory the driver may write"}},
    {"a USB descriptor written into the emulator's heap",
     {Locate(kUsbIoGuid), GuestCall{MEMBER(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor), {Loaded(0), ImageHandle()}}},
     {"UsbGetDeviceDescriptor was given Descriptor = 0x", "18 bytes there are not memory the driver may write"}},
};

// Boots kBoard with PinDirectionDxe's entry point replaced by code that performs the steps. Each
// call makes its own patched image folder and removes it again, so cases share no image files.
BootReport BootWithEntry(ImageKind kind, const std::vector<GuestStep> &steps) {
  std::filesystem::path folder =
      FolderWithPatchedEntry(kind, "PinDirectionDxe", ServiceCallCode(kind, steps, GuestData()));
  // Declared outside the block so that it outlives the cache.
  BootReport report;
  {
    // The inner block ends the cache's life before the folder it was opened on is deleted below.
    ImageCache cache(folder.string(), kind);
    report = RunBoard(Board(kBoard), cache);
  }
  std::filesystem::remove_all(folder);
  return report;
}

TEST(BadPointers, EachIsAFaultOfTheDriverThatEndsTheBoot) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    // Each case needs a boot of its own because its fault ends the boot, so a second bad call in
    // the same steps would not be reached.
    for (const BadPointerCase &c : kBadPointerCases) {
      SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(kind));
      BootReport report = BootWithEntry(kind, c.steps);
      // An assertion and not an expectation, because faults[0] is read next and an empty list
      // would make that invalid. A failure here leaves the whole test, so the remaining cases do
      // not run; the trace line tells which one stopped it.
      ASSERT_EQ(report.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(report));
      const Fault &fault = report.faults[0];
      // The kind separates a pointer refused by a service from a "cpu-fault", which is what a
      // guest's own stray store is reported as.
      EXPECT_EQ(fault.kind, "bad-pointer");
      EXPECT_EQ(fault.image, "PinDirectionDxe");
      for (const char *word : c.words) EXPECT_NE(fault.detail.find(word), std::string::npos) << fault.detail;
      // The detail also has to place the call inside the driver. The offset itself depends on the
      // generated code, so the match stops at "+0x".
      EXPECT_NE(fault.detail.find("; called at PinDirectionDxe+0x"), std::string::npos) << fault.detail;
      EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_ABORTED);
    }
  }
}

// The same services with pointers the driver may use: each call is served and the entry point
// returns the last one's status.
TEST(BadPointers, GoodPointersAreServed) {
  // In the first case 16 bytes are copied into a 64-byte pool block, and a 4-byte variable is read
  // into a stated 16. The device path constant 0x0004FF7F lies in memory as 7F FF 04 00: end type,
  // end-entire subtype, length 4, so the walk stops inside the first slot. In the last case the
  // second Locate replaces the disk interface in slot 0 with the USB one, and 512 bytes at offset
  // 16 need at least 528 bytes of scratch.
  const struct {
    const char *what;
    std::vector<GuestStep> steps;
  } cases[] = {
      {"boot and runtime services",
       {Locate(kPcdGuid),
        GuestCall{BS(AllocatePool), {Constant(EfiBootServicesData), Constant(64), Scratch(8)}},
        GuestCall{BS(CopyMem), {Loaded(8), Data(kVariableGuid), Constant(16)}},
        GuestCall{BS(CalculateCrc32), {Loaded(8), Constant(16), Scratch(16)}},
        GuestCall{BS(FreePool), {Loaded(8)}},
        GuestStore{24, Constant(16)},
        GuestCall{RT(GetVariable), {Data(kVariableName), Data(kVariableGuid), Scratch(32), Scratch(24), Scratch(40)}}}},
      {"a device path that ends where it may be read",
       {GuestStore{0, Constant(0x0004FF7F)},  // the end node alone
        GuestStore{8, Constant(0)},
        GuestCall{BS(InstallMultipleProtocolInterfaces), {Scratch(8), Data(kDevicePathGuid), Scratch(0), Constant(0)}},
        GuestCall{BS(UninstallMultipleProtocolInterfaces),
                  {Loaded(8), Data(kDevicePathGuid), Scratch(0), Constant(0)}}}},
      {"platform protocols",
       {Locate(kDiskInfoGuid), GuestStore{8, Constant(512)},
        GuestCall{MEMBER(EFI_DISK_INFO_PROTOCOL, Identify), {Loaded(0), Scratch(16), Scratch(8)}},
        Locate(kUsbIoGuid),
        GuestCall{MEMBER(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor), {Loaded(0), Scratch(16)}}}},
  };
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(kind));
      BootReport report = BootWithEntry(kind, c.steps);
      // The status below speaks for the last call alone; the empty fault list is what covers the
      // calls before it.
      EXPECT_EQ(FaultTexts(report), std::vector<std::string>{});
      EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_SUCCESS);
    }
  }
}

// A shipped image's call hands a service 16 arguments: a protocol list that goes on past them is
// refused, not read from the emulator's own stack.
TEST(BadPointers, ProtocolListLongerThanTheCallIsRefused) {
  // The handle comes first, then seven full pairs: 1 + 7 * 2 = 15 arguments. The zeros sit in
  // interface positions, where null is a value and does not end the list; a null GUID would.
  std::vector<GuestValue> arguments = {Scratch(0)};
  for (int pair = 0; pair < 7; pair++) {
    arguments.push_back(Data(kPcdGuid));
    arguments.push_back(Constant(0));
  }
  // This is argument 16, so neither its interface nor a terminating null fits in the call, and a
  // service that kept reading would go beyond what the guest passed.
  arguments.push_back(Data(kPcdGuid));  // the eighth pair's GUID, in the last argument passed
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    // The stored zero makes the handle null, which asks the service for a new handle, so the
    // length of the list is what is wrong with the call.
    BootReport report =
        BootWithEntry(kind, {GuestStore{0, Constant(0)}, GuestCall{BS(InstallMultipleProtocolInterfaces), arguments}});
    ASSERT_EQ(report.faults.size(), 1u) << ::testing::PrintToString(FaultTexts(report));
    // The pointers themselves are good, so the expected kind is not "bad-pointer".
    EXPECT_EQ(report.faults[0].kind, "unmodelled-service") << report.faults[0].detail;
    // Seven is the most that fits: the handle and the terminating null take two of the 16
    // arguments, which leaves 14 for pairs.
    EXPECT_NE(report.faults[0].detail.find("InstallMultipleProtocolInterfaces with more than 7 protocol pairs"),
              std::string::npos)
        << report.faults[0].detail;
    // A refused service leaves the driver with EFI_UNSUPPORTED, where a bad pointer leaves it with
    // EFI_ABORTED.
    EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_UNSUPPORTED);
  }
}

}  // namespace
}  // namespace boardsim::testing
