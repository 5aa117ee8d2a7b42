// Protocol services through the boot-services table, as the DXE core answers them:
// InstallMultipleProtocolInterfaces, ReinstallProtocolInterface and protocol notification.
#include <gtest/gtest.h>

#include <cstring>

#include "service_machine.h"

namespace boardsim::testing {
namespace {

// These two differ only in the first field.
EFI_GUID gA = {0x0a0a0a0a, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
EFI_GUID gB = {0x0b0b0b0b, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// This has to be the real device path GUID, because the refusal of a duplicate path applies to
// that protocol alone.
EFI_GUID gDevicePath = EFI_DEVICE_PATH_PROTOCOL_GUID;

// A vendor-free hardware node and the end node.
struct TwoNodePath {
  // A node starts with type, subtype and a two-byte little-endian length that includes this
  // header. The first node is 6 bytes, four of header and two of data, and the end node is 4,
  // which makes 10.
  uint8_t bytes[10] = {HARDWARE_DEVICE_PATH, 1, 6, 0, 0, 0, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
};

// Adds three integers that stand in as protocol interfaces. Only their addresses matter: distinct
// pointers let a test tell which interface is installed.
class ProtocolServices : public ServiceMachine {
 protected:
  int a = 1, b = 2, c = 3;

  // Compares the pointer as well as the status, so a handle that carries the protocol with another
  // interface counts as false.
  bool Carries(EFI_HANDLE handle, EFI_GUID &guid, void *interface) {
    void *found = nullptr;
    return bs.HandleProtocol(handle, &guid, &found) == EFI_SUCCESS && found == interface;
  }
};

TEST_F(ProtocolServices, ReinstallKeepsTheHandle) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs.InstallProtocolInterface(&handle, &gA, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  // The cases run in order on one handle, each starting from the interface the previous one left:
  // &a becomes &b, the refused call leaves &b, and the last puts &a back. As this is the handle's
  // only protocol, a removal that dropped the empty handle midway would break the first case.
  const struct {
    const char *what;
    void *old, *replacement;
    EFI_STATUS status;
    void *after;
  } cases[] = {
      {"the only protocol of its handle", &a, &b, EFI_SUCCESS, &b},
      {"an interface that is not the installed one", &a, &c, EFI_NOT_FOUND, &b},
      {"back again", &b, &a, EFI_SUCCESS, &a},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(bs.ReinstallProtocolInterface(handle, &gA, k.old, k.replacement), k.status) << k.what;
    EXPECT_TRUE(Carries(handle, gA, k.after)) << k.what;
  }
  // Taking out the last protocol destroys the handle, so the next call fails on the handle itself
  // and not with EFI_NOT_FOUND.
  ASSERT_EQ(bs.UninstallProtocolInterface(handle, &gA, &a), EFI_SUCCESS);
  EXPECT_EQ(bs.ReinstallProtocolInterface(handle, &gA, &a, &b), EFI_INVALID_PARAMETER) << "a removed handle";
}

TEST_F(ProtocolServices, InstallMultipleRefusesAndUndoes) {
  EFI_HANDLE existing = nullptr;
  TwoNodePath path, samePath;
  ASSERT_EQ(bs.InstallMultipleProtocolInterfaces(&existing, &gA, &a, &gDevicePath, path.bytes, nullptr), EFI_SUCCESS);

  // A protocol the handle already carries: the pair before it is taken out again.
  EFI_HANDLE handle = existing;
  // gB goes in first, then gA collides with the one already there. The undo must remove gB but
  // leave the older gA with &a, not &c.
  EXPECT_EQ(bs.InstallMultipleProtocolInterfaces(&handle, &gB, &b, &gA, &c, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, existing);
  EXPECT_FALSE(Carries(existing, gB, &b));
  EXPECT_TRUE(Carries(existing, gA, &a));

  // The same device path (equal bytes, another copy) on a new handle.
  handle = nullptr;
  EXPECT_EQ(bs.InstallMultipleProtocolInterfaces(&handle, &gB, &b, &gDevicePath, samePath.bytes, nullptr),
            EFI_ALREADY_STARTED);
  // The caller's variable must stay null, or it would name a handle that was never kept.
  EXPECT_EQ(handle, nullptr);

  // A protocol twice in one list: nothing of it stays, no handle is made.
  handle = nullptr;
  // Here the collision is with the pair just installed on the new handle, so undoing it removes
  // the handle's only protocol and the handle with it.
  EXPECT_EQ(bs.InstallMultipleProtocolInterfaces(&handle, &gB, &b, &gB, &c, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  void *found = nullptr;
  EXPECT_EQ(bs.LocateProtocol(&gB, nullptr, &found), EFI_NOT_FOUND);
}

// Carries the result out of the notification, whose Context is already taken by the boot services
// table.
EFI_HANDLE gNotified;
// Finds the handle carrying gB and asks that same handle for gA, recording it only if both are
// there. The buffer holds one handle, so a second instance of gB would make the lookup fail and
// record null.
VOID EFIAPI SeeBothProtocols(EFI_EVENT, VOID *Context) {
  auto &bs = *static_cast<EFI_BOOT_SERVICES *>(Context);
  void *found = nullptr;
  EFI_HANDLE handles[1];
  UINTN size = sizeof(handles);
  EFI_STATUS status = bs.LocateHandle(ByProtocol, &gB, nullptr, &size, handles);
  gNotified = status == EFI_SUCCESS && bs.HandleProtocol(handles[0], &gA, &found) == EFI_SUCCESS ? handles[0] : nullptr;
}

// The DXE core raises to TPL_NOTIFY around the list, so a notification sees all of it.
TEST_F(ProtocolServices, InstallMultipleNotifiesAfterTheWholeList) {
  EFI_EVENT event;
  void *registration;
  gNotified = nullptr;
  ASSERT_EQ(bs.CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SeeBothProtocols, &bs, &event), EFI_SUCCESS);
  // The registration is on gA, the first of the list. A notification run as soon as gA went in
  // would not find gB yet and would leave gNotified null.
  ASSERT_EQ(bs.RegisterProtocolNotify(&gA, event, &registration), EFI_SUCCESS);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs.InstallMultipleProtocolInterfaces(&handle, &gA, &a, &gB, &b, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gNotified, handle);
}

// An EVT_NOTIFY_SIGNAL event needs a notify function. The tests using this one look only at what
// the registration or event answers afterwards.
VOID EFIAPI Ignore(EFI_EVENT, VOID *) {}

// A registration walks every instance of its protocol from the first, one per lookup, and
// only an instance really handed out is used up.
TEST_F(ProtocolServices, RegistrationHandsOutEachInstanceOnce) {
  EFI_HANDLE before = nullptr, after = nullptr, gone = nullptr;
  ASSERT_EQ(bs.InstallProtocolInterface(&before, &gA, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  EFI_EVENT event;
  void *registration;
  ASSERT_EQ(bs.CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, &event), EFI_SUCCESS);
  ASSERT_EQ(bs.RegisterProtocolNotify(&gA, event, &registration), EFI_SUCCESS);
  ASSERT_EQ(bs.InstallProtocolInterface(&after, &gA, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);
  ASSERT_EQ(bs.InstallProtocolInterface(&gone, &gA, EFI_NATIVE_INTERFACE, &c), EFI_SUCCESS);
  // Removed before any lookup, so the registration has to drop this instance although it was
  // installed while the registration was active.
  ASSERT_EQ(bs.UninstallProtocolInterface(gone, &gA, &c), EFI_SUCCESS);

  EFI_HANDLE buffer[1] = {};
  // A size of 0 gets the needed size back, which the second call then uses unchanged. The refused
  // call must not move the registration on, or the first instance would be lost.
  UINTN size = 0;
  EXPECT_EQ(bs.LocateHandle(ByRegisterNotify, nullptr, registration, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(EFI_HANDLE));
  ASSERT_EQ(bs.LocateHandle(ByRegisterNotify, nullptr, registration, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(buffer[0], before) << "installed before the registration, not used up by the short buffer";
  void *interface = nullptr;
  // LocateProtocol and LocateHandle share the position of the registration, so this lookup goes on
  // with the second instance instead of repeating the first.
  ASSERT_EQ(bs.LocateProtocol(&gA, registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);
  EXPECT_EQ(bs.LocateProtocol(&gA, registration, &interface), EFI_NOT_FOUND) << "the uninstalled one is never handed out";

  // Reinstalling makes the instance new to the registration again, although its handle was handed
  // out before.
  ASSERT_EQ(bs.ReinstallProtocolInterface(before, &gA, &a, &c), EFI_SUCCESS);
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(bs.LocateHandleBuffer(ByRegisterNotify, nullptr, registration, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(handles[0], before) << "a reinstalled instance is handed out again";
  // LocateHandleBuffer allocates the array from pool, and the caller frees it.
  bs.FreePool(handles);
  EXPECT_EQ(bs.LocateHandleBuffer(ByRegisterNotify, nullptr, registration, &count, &handles), EFI_NOT_FOUND);
}

// Something valid once and gone since is refused as before, and reported.
TEST_F(ProtocolServices, StaleHandlesEventsAndRegistrationsAreReported) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs.InstallProtocolInterface(&handle, &gA, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  // This was the only protocol, so the handle goes too. The variable keeps its old value, which
  // the cases below use as the stale handle.
  ASSERT_EQ(bs.UninstallProtocolInterface(handle, &gA, &a), EFI_SUCCESS);
  EFI_EVENT event;
  void *registration;
  ASSERT_EQ(bs.CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Ignore, nullptr, &event), EFI_SUCCESS);
  ASSERT_EQ(bs.RegisterProtocolNotify(&gA, event, &registration), EFI_SUCCESS);
  // Closing the event ends the registration made with it, so one call makes both stale.
  ASSERT_EQ(bs.CloseEvent(event), EFI_SUCCESS);
  // The setup is legal throughout, so nothing may have been reported yet.
  ASSERT_TRUE(machine.faults.empty());
  // A stale handle given to InstallProtocolInterface must be refused, not treated as a request for
  // a new one. For the same stale registration the two lookups differ: LocateProtocol answers
  // EFI_NOT_FOUND, LocateHandleBuffer EFI_INVALID_PARAMETER.
  const struct {
    const char *kind;
    std::function<EFI_STATUS()> call;
    EFI_STATUS status;
  } cases[] = {
      {"stale-handle", [&] { void *i; return bs.HandleProtocol(handle, &gA, &i); }, EFI_INVALID_PARAMETER},
      {"stale-handle", [&] { return bs.InstallProtocolInterface(&handle, &gB, EFI_NATIVE_INTERFACE, &b); },
       EFI_INVALID_PARAMETER},
      {"stale-handle", [&] { return bs.UninstallMultipleProtocolInterfaces(handle, &gA, &a, nullptr); },
       EFI_INVALID_PARAMETER},
      {"stale-event", [&] { return bs.SignalEvent(event); }, EFI_INVALID_PARAMETER},
      {"stale-event", [&] { return bs.CloseEvent(event); }, EFI_INVALID_PARAMETER},
      {"stale-event", [&] { return bs.RegisterProtocolNotify(&gB, event, &registration); }, EFI_INVALID_PARAMETER},
      {"stale-registration", [&] { void *i; return bs.LocateProtocol(&gA, registration, &i); }, EFI_NOT_FOUND},
      {"stale-registration",
       [&] { UINTN n; EFI_HANDLE *h; return bs.LocateHandleBuffer(ByRegisterNotify, nullptr, registration, &n, &h); },
       EFI_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    // Each call must report exactly one fault of its own, so those of earlier cases are dropped
    // first.
    machine.faults.clear();
    EXPECT_EQ(c.call(), c.status) << c.kind;
    ASSERT_EQ(machine.faults.size(), 1u) << c.kind;
    EXPECT_EQ(machine.faults[0].kind, c.kind);
  }
}

}  // namespace
}  // namespace boardsim::testing
