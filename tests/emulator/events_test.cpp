// Event notification order by task priority level.
#include <gtest/gtest.h>

#include <string>

#include "services/events.h"

namespace boardsim {
namespace {

std::string gLog;
EventService *gEvents;
EFI_EVENT gNotifyEvent, gCallbackEvent;

VOID EFIAPI Record(EFI_EVENT, VOID *Context) { gLog += static_cast<const char *>(Context); }
VOID EFIAPI SignalNotifyFromCallback(EFI_EVENT, VOID *) {
  gLog += "callback(";
  gEvents->Signal(gNotifyEvent);
  gLog += ")";
}
VOID EFIAPI SignalCallbackFromNotify(EFI_EVENT, VOID *) {
  gLog += "notify(";
  gEvents->Signal(gCallbackEvent);
  gLog += ")";
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    gEvents = &events;
  }
  EventService events{[](EventRecord &event) { event.notify(&event, event.context); }};
  EFI_GUID group = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
};

TEST_F(Events, GroupMembersRunHighestLevelFirst) {
  EFI_EVENT a, b, c;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C1 ", &group, -1, &a), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, (void *)"N ", &group, -1, &b), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C2 ", &group, -1, &c), EFI_SUCCESS);
  events.SignalGroup(group);
  EXPECT_EQ(gLog, "N C1 C2 ");
  events.Close(b);
  gLog.clear();
  events.Signal(a);  // signalling one member signals the group
  EXPECT_EQ(gLog, "C1 C2 ");
}

// A higher level preempts at once; a lower one waits until the running notification returns.
TEST_F(Events, NestedSignalsFollowTheLevels) {
  EFI_EVENT outer;
  events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, (void *)"N", nullptr, -1, &gNotifyEvent);
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SignalNotifyFromCallback, nullptr, nullptr, -1, &outer);
  events.Signal(outer);
  EXPECT_EQ(gLog, "callback(N)");

  gLog.clear();
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C", nullptr, -1, &gCallbackEvent);
  events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SignalCallbackFromNotify, nullptr, nullptr, -1, &outer);
  events.Signal(outer);
  EXPECT_EQ(gLog, "notify()C");
}

TEST_F(Events, RaisedLevelHoldsNotificationsUntilRestored) {
  EFI_EVENT event;
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C", nullptr, -1, &event);
  EFI_TPL old = events.Raise(TPL_NOTIFY);
  events.Signal(event);
  events.Signal(event);  // still one pending notification
  EXPECT_EQ(gLog, "");
  events.Restore(old);
  EXPECT_EQ(gLog, "C");
}

TEST_F(Events, BadCreationsAndStaleHandlesAreRefused) {
  EFI_EVENT event;
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, Record, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Record, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"x", nullptr, -1, &event), EFI_SUCCESS);
  EXPECT_EQ(events.Close(event), EFI_SUCCESS);
  EXPECT_EQ(events.Close(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Signal(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gLog, "");
}

}  // namespace
}  // namespace boardsim
