// The boot and runtime services no driver of this system calls: each answers as the DXE core
// does, or reports itself as not modelled.
#include <cstring>

#include "service_machine.h"

namespace boardsim::testing {
namespace {

using OtherServices = ServiceMachine;

// The two GUIDs differ only in their last eight bytes, so a comparison that stopped after the
// first three fields would take one for the other.
EFI_GUID gFirst = {0x1, 0x2, 0x3, {1, 1, 1, 1, 1, 1, 1, 1}};
EFI_GUID gSecond = {0x1, 0x2, 0x3, {2, 2, 2, 2, 2, 2, 2, 2}};

TEST_F(OtherServices, CrcCountsCopiesAndStalls) {
  char data[] = "123456789";
  UINT32 crc = 0;
  // The length of 9 leaves out the terminating NUL, and 0xCBF43926 is the standard CRC-32 check
  // value for the nine digits. A zero size or a null buffer is refused below.
  EXPECT_EQ(bs.CalculateCrc32(data, 9, &crc), EFI_SUCCESS);
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(bs.CalculateCrc32(data, 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs.CalculateCrc32(nullptr, 9, &crc), EFI_INVALID_PARAMETER);

  UINT64 count = 0;
  UINT32 high = 0;
  ASSERT_EQ(bs.GetNextMonotonicCount(&count), EFI_SUCCESS);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(rt.GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 1u);
  // The low 32 bits count on across the change of the high half instead of starting again: after 1
  // and a high count of 1, the next value is 0x1_00000002.
  ASSERT_EQ(bs.GetNextMonotonicCount(&count), EFI_SUCCESS);
  EXPECT_EQ(count, (1ull << 32) + 2);
  EXPECT_EQ(bs.GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);

  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // Bytes 1 2 3 4 land at index 1 to 4, giving 1 1 2 3 4 6. A plain forward byte copy would smear
  // the first byte and give 1 1 1 1 1 6.
  bs.CopyMem(bytes + 1, bytes, 4);  // overlapping, as CopyMem allows
  EXPECT_EQ(std::memcmp(bytes, "\1\1\2\3\4\6", 6), 0);
  // SetMem takes the size before the value, the reverse of memset. Swapping them would fill 0xEE
  // bytes and run past the array.
  bs.SetMem(bytes, 3, 0xEE);
  EXPECT_EQ(std::memcmp(bytes, "\xEE\xEE\xEE\3\4\6", 6), 0);
  EXPECT_EQ(bs.Stall(1000), EFI_SUCCESS);
  EXPECT_EQ(bs.SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
  // The calls refused above for bad arguments answer with a status only; none of them may count as
  // a fault.
  EXPECT_TRUE(machine.faults.empty());
}

TEST_F(OtherServices, ProtocolsPerHandleAndOpenProtocol) {
  int a = 1, b = 2;
  EFI_HANDLE handle = nullptr;
  // A null handle asks for a new one, and the closing nullptr ends the list of GUID and interface
  // pairs.
  ASSERT_EQ(bs.InstallMultipleProtocolInterfaces(&handle, &gFirst, &a, &gSecond, &b, nullptr), EFI_SUCCESS);
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs.ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  // The entries are indexed below, so a wrong count must end the test here. The order expected is
  // that of installation.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::memcmp(guids[0], &gFirst, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(guids[1], &gSecond, sizeof(EFI_GUID)), 0);
  // The caller owns only the returned array. The GUIDs its entries point to are not the caller's
  // to free.
  EXPECT_EQ(bs.FreePool(guids), EFI_SUCCESS);

  void *interface = nullptr;
  EXPECT_EQ(bs.OpenProtocol(handle, &gSecond, &interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);
  // TEST_PROTOCOL asks only whether the protocol is there, so a null interface pointer is
  // accepted.
  EXPECT_EQ(bs.OpenProtocol(handle, &gFirst, nullptr, nullptr, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(bs.OpenProtocol(handle, &gFirst, &interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(interface, &a);
  EXPECT_TRUE(machine.faults.empty());
}

TEST_F(OtherServices, ConfigurationTables) {
  int first = 1, second = 2;
  // The machine may start with tables of its own, so the checks count from this size; the new
  // entry is expected at this index, behind them.
  size_t platformTables = machine.configurationTables.size();
  EXPECT_EQ(bs.InstallConfigurationTable(&gFirst, &first), EFI_SUCCESS);
  EXPECT_EQ(bs.InstallConfigurationTable(&gFirst, &second), EFI_SUCCESS);  // replaces
  // The count is read from the system table, not from the machine's vector, so this also checks
  // that the two are kept in step after a change.
  ASSERT_EQ(machine.systemTable.NumberOfTableEntries, platformTables + 1);
  EXPECT_EQ(machine.systemTable.ConfigurationTable[platformTables].VendorTable, &second);
  EXPECT_EQ(bs.InstallConfigurationTable(&gFirst, nullptr), EFI_SUCCESS);  // removes
  EXPECT_EQ(machine.systemTable.NumberOfTableEntries, platformTables);
  EXPECT_EQ(bs.InstallConfigurationTable(&gFirst, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs.InstallConfigurationTable(nullptr, &first), EFI_INVALID_PARAMETER);
}

TEST_F(OtherServices, VariableNamesInCreationOrder) {
  uint8_t byte = 1;
  CHAR16 one[] = u"One", two[] = u"Two";
  // The enumeration below expects these two to be the first variables of the store, which the
  // fixture starts from a fresh state.
  ASSERT_EQ(rt.SetVariable(one, &gFirst, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &byte), EFI_SUCCESS);
  ASSERT_EQ(rt.SetVariable(two, &gSecond, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &byte), EFI_SUCCESS);
  // An empty name starts the enumeration. After that, name and GUID together are the cursor, so
  // each call must get back what the previous one returned.
  CHAR16 name[8] = {};
  EFI_GUID guid{};
  // Two bytes hold only a terminator. "One" needs four CHAR16 with its terminator, so the refused
  // call reports 8.
  UINTN size = 2;
  EXPECT_EQ(rt.GetNextVariableName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(u"One"));
  // The size is both input and output, so it is set back to the full buffer before each call. The
  // name is still empty after the refusal, so this call starts at the first variable again.
  size = sizeof(name);
  ASSERT_EQ(rt.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"One");
  size = sizeof(name);
  ASSERT_EQ(rt.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Two");
  EXPECT_EQ(std::memcmp(&guid, &gSecond, sizeof(guid)), 0);
  size = sizeof(name);
  EXPECT_EQ(rt.GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND);
}

// What is not modelled is refused and reported, never quietly served.
TEST_F(OtherServices, UnmodelledServicesAreFaults) {
  // Each name is also the start of the fault text expected below, so it must match the emulator's
  // wording exactly.
  const struct {
    const char *name;
    std::function<EFI_STATUS()> call;
  } cases[] = {
      {"CloseProtocol", [&] { return bs.CloseProtocol(nullptr, &gFirst, nullptr, nullptr); }},
      {"OpenProtocol by driver or child",
       [&] { void *i; return bs.OpenProtocol(nullptr, &gFirst, &i, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_DRIVER); }},
      {"QueryVariableInfo", [&] { UINT64 a, b, c; return rt.QueryVariableInfo(EFI_VARIABLE_BOOTSERVICE_ACCESS, &a, &b, &c); }},
      {"SetTimer", [&] { return bs.SetTimer(nullptr, TimerCancel, 0); }},
      {"LocateDevicePath", [&] { EFI_HANDLE h; return bs.LocateDevicePath(&gFirst, nullptr, &h); }},
      {"SetTime", [&] { return rt.SetTime(nullptr); }},
  };
  for (const auto &c : cases) {
    // Clearing first ties the single fault expected below to this call and not to an earlier case.
    machine.faults.clear();
    // Several cases pass null handles or pointers and still expect EFI_UNSUPPORTED, so the refusal
    // has to come before any check of the arguments.
    EXPECT_EQ(c.call(), EFI_UNSUPPORTED) << c.name;
    ASSERT_EQ(machine.faults.size(), 1u) << c.name;
    EXPECT_EQ(machine.faults[0].kind, "unmodelled-service");
    EXPECT_EQ(machine.faults[0].detail, std::string(c.name) + " is not modelled by the emulator");
  }
}

}  // namespace
}  // namespace boardsim::testing
