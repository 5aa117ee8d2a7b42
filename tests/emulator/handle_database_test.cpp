// The handle and protocol database, and protocol notifications.
#include <gtest/gtest.h>

#include "services/handle_database.h"

namespace boardsim {
namespace {

// The two GUIDs differ only in their first field, so a comparison that skipped it would mix up the
// protocols.
const EFI_GUID kTrigger = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const EFI_GUID kOther = {0x99999999, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

class HandleDatabaseTest : public ::testing::Test {
 protected:
  std::vector<EFI_EVENT> signalled;
  // The callback only records what would be signalled, which lets the tests count signals without
  // a machine. The event is a made-up pointer value that must not be dereferenced.
  HandleDatabase db{[this](EFI_EVENT event) { signalled.push_back(event); }};
  int a = 1, b = 2;
  EFI_EVENT event = reinterpret_cast<EFI_EVENT>(0x1234);
};

TEST_F(HandleDatabaseTest, NotificationHandsOutEachNewInstanceOnce) {
  void *registration = nullptr;
  ASSERT_EQ(db.RegisterNotify(kTrigger, event, &registration), EFI_SUCCESS);
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(db.Install(&first, kTrigger, &a), EFI_SUCCESS);
  ASSERT_EQ(db.Install(&second, kTrigger, &b), EFI_SUCCESS);
  EXPECT_EQ(signalled.size(), 2u);

  std::vector<EFI_HANDLE> handles;
  // Two instances are waiting, but a lookup by registration returns just the older one and does
  // not move past it. Advance does that.
  ASSERT_EQ(db.Locate(ByRegisterNotify, nullptr, registration, handles), EFI_SUCCESS);
  EXPECT_EQ(handles, std::vector<EFI_HANDLE>{first});
  db.Advance(registration);  // the caller was given it
  void *interface = nullptr;
  // Unlike Locate, LocateProtocol moves the registration on by itself: it returns the second
  // instance here, and the same call then finds nothing and nulls the interface.
  ASSERT_EQ(db.LocateProtocol(kTrigger, registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);
  EXPECT_EQ(db.LocateProtocol(kTrigger, registration, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);

  db.ForgetEvent(event);
  EFI_HANDLE third = nullptr;
  db.Install(&third, kTrigger, &a);
  EXPECT_EQ(signalled.size(), 2u) << "a closed event is not signalled";
}

TEST_F(HandleDatabaseTest, InstallUninstallAndLookups) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(db.Install(&handle, kTrigger, &a), EFI_SUCCESS);
  EXPECT_EQ(db.Install(&handle, kTrigger, &b), EFI_INVALID_PARAMETER) << "one instance per protocol and handle";
  ASSERT_EQ(db.Install(&handle, kOther, &b), EFI_SUCCESS);

  void *interface;
  EXPECT_EQ(db.HandleProtocol(handle, kOther, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);
  // The refused uninstall leaves the protocol in place, so the next call with the right interface
  // still succeeds.
  EXPECT_EQ(db.Uninstall(handle, kOther, &a), EFI_NOT_FOUND) << "the interface must match";
  EXPECT_EQ(db.Uninstall(handle, kOther, &b), EFI_SUCCESS);
  // The handle still carries kTrigger, so it is valid and merely lacks this protocol. Once its
  // last protocol goes, the same question gives EFI_INVALID_PARAMETER instead.
  EXPECT_EQ(db.HandleProtocol(handle, kOther, &interface), EFI_UNSUPPORTED);

  std::vector<EFI_HANDLE> handles;
  EXPECT_EQ(db.Locate(ByProtocol, &kOther, nullptr, handles), EFI_NOT_FOUND);
  EXPECT_EQ(db.Uninstall(handle, kTrigger, &a), EFI_SUCCESS);
  EXPECT_EQ(db.HandleProtocol(handle, kTrigger, &interface), EFI_INVALID_PARAMETER) << "an empty handle is gone";
  EXPECT_EQ(db.LocateProtocol(kTrigger, nullptr, &interface), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace boardsim
