// Event notification order by task priority level.
#include <gtest/gtest.h>

#include <string>

#include "services/events.h"

namespace boardsim {
namespace {

// Runs real notify functions through the event service and reads the order from a shared log
// string. Notify functions are plain functions that cannot capture anything, so the log, the
// service and the events they signal are globals. The fixture clears the log and points the global
// at its own new service before each test. A test must create the events a notify function signals
// before it sets that function off.
std::string gLog;
EventService *gEvents;
EFI_EVENT gNotifyEvent, gCallbackEvent;

VOID EFIAPI Record(EFI_EVENT, VOID *Context) { gLog += static_cast<const char *>(Context); }
// The brackets show nesting: whatever runs during the Signal call is logged between them, and
// whatever is put off lands after the closing one.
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
  // The runner calls the event's own function and passes the record itself as the event handle.
  EventService events{[](EventRecord &event) { event.notify(&event, event.context); }};
  EFI_GUID group = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
};

TEST_F(Events, GroupMembersRunHighestLevelFirst) {
  EFI_EVENT a, b, c;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C1 ", &group, -1, &a), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, (void *)"N ", &group, -1, &b), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C2 ", &group, -1, &c), EFI_SUCCESS);
  events.SignalGroup(group);
  EXPECT_EQ(gLog, "N C2 C1 ");  // newest first within a level
  // Closing the notify-level member takes it out of the group, so the next signal reaches only the
  // two callback members.
  events.Close(b);
  gLog.clear();
  events.Signal(a);  // signalling one member signals the group
  EXPECT_EQ(gLog, "C2 C1 ");
}

// A higher level preempts at once; a lower one waits until the running notification returns.
TEST_F(Events, NestedSignalsFollowTheLevels) {
  EFI_EVENT outer;
  events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, (void *)"N", nullptr, -1, &gNotifyEvent);
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SignalNotifyFromCallback, nullptr, nullptr, -1, &outer);
  events.Signal(outer);
  // The notify level is above the running callback, so N is logged before the inner Signal
  // returns.
  EXPECT_EQ(gLog, "callback(N)");

  gLog.clear();
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C", nullptr, -1, &gCallbackEvent);
  events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SignalCallbackFromNotify, nullptr, nullptr, -1, &outer);
  events.Signal(outer);
  // Here the inner event is the lower one, so the brackets stay empty. C still runs before the
  // outer Signal returns, once the notify function has finished.
  EXPECT_EQ(gLog, "notify()C");
}

TEST_F(Events, RaisedLevelHoldsNotificationsUntilRestored) {
  EFI_EVENT event;
  events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"C", nullptr, -1, &event);
  // Raise hands back the level it replaced, and Restore needs that value to let the held
  // notification run.
  EFI_TPL old = events.Raise(TPL_NOTIFY);
  events.Signal(event);
  events.Signal(event);  // still one pending notification
  EXPECT_EQ(gLog, "");
  events.Restore(old);
  EXPECT_EQ(gLog, "C");
}

// Only the eight types UEFI allows are created.
TEST_F(Events, OnlyTheEightUefiTypesAreCreated) {
  // The level, function and context are valid in every case, so the type alone decides the status.
  // The refused ones are both notify kinds at once, the runtime flag, and a timer joined with the
  // exit-boot-services type.
  const struct {
    uint32_t type;
    EFI_STATUS status;
  } cases[] = {
      {EVT_TIMER | EVT_NOTIFY_SIGNAL, EFI_SUCCESS},
      {EVT_TIMER, EFI_SUCCESS},
      {EVT_NOTIFY_WAIT, EFI_SUCCESS},
      {EVT_NOTIFY_SIGNAL, EFI_SUCCESS},
      {EVT_SIGNAL_EXIT_BOOT_SERVICES, EFI_SUCCESS},
      {EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, EFI_SUCCESS},
      {0, EFI_SUCCESS},
      {EVT_TIMER | EVT_NOTIFY_WAIT, EFI_SUCCESS},
      {EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, EFI_INVALID_PARAMETER},
      {EVT_RUNTIME | EVT_NOTIFY_SIGNAL, EFI_INVALID_PARAMETER},
      {EVT_RUNTIME, EFI_INVALID_PARAMETER},
      {EVT_TIMER | EVT_SIGNAL_EXIT_BOOT_SERVICES, EFI_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    EFI_EVENT event;
    EXPECT_EQ(events.Create(c.type, TPL_CALLBACK, Record, (void *)"", nullptr, -1, &event), c.status) << std::hex << c.type;
  }
}

// A group signal reaches only its notify-signal members; a wait member stays unsignalled.
TEST_F(Events, GroupSignalSkipsWaitMembers) {
  EFI_EVENT signal, wait;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"S", &group, -1, &signal), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_WAIT, TPL_CALLBACK, Record, (void *)"W", &group, -1, &wait), EFI_SUCCESS);
  events.SignalGroup(group);
  EXPECT_EQ(gLog, "S");
  // Being in the group is not enough: the wait member neither runs nor becomes signalled.
  EXPECT_FALSE(events.Find(wait)->signalled);
}

EFI_EVENT gWaitEvent;
// The log length serves as a call counter: with a one-letter context, only the second call signals
// the event.
VOID EFIAPI SignalItself(EFI_EVENT, VOID *Context) {
  gLog += static_cast<const char *>(Context);
  if (gLog.size() == 2) gEvents->Signal(gWaitEvent);
}

// CheckEvent runs a wait event's notify function while the event is not signalled; the
// function may signal it, and CheckEvent takes the signal.
TEST_F(Events, CheckEventRunsTheWaitNotifyFunction) {
  ASSERT_EQ(events.Create(EVT_NOTIFY_WAIT, TPL_CALLBACK, SignalItself, (void *)"W", nullptr, -1, &gWaitEvent),
            EFI_SUCCESS);
  // The first check logs one letter and no signal follows, so the event is not ready. The second
  // makes the log two letters long, which signals the event, and the same check takes that signal
  // and succeeds. The third finds the event unsignalled again and runs the function once more, for
  // a length of three.
  EXPECT_EQ(events.Check(gWaitEvent), EFI_NOT_READY);
  EXPECT_EQ(gLog, "W");
  EXPECT_EQ(events.Check(gWaitEvent), EFI_SUCCESS);
  EXPECT_EQ(gLog, "WW");
  EXPECT_EQ(events.Check(gWaitEvent), EFI_NOT_READY) << "the signal was taken";
  EXPECT_EQ(gLog, "WWW");
}

TEST_F(Events, BadCreationsAndStaleHandlesAreRefused) {
  EFI_EVENT event;
  // Three creations fail for one reason each: no notify function, a level that is too high, and a
  // level that is too low.
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, Record, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Record, nullptr, nullptr, -1, &event), EFI_INVALID_PARAMETER);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, (void *)"x", nullptr, -1, &event), EFI_SUCCESS);
  EXPECT_EQ(events.Close(event), EFI_SUCCESS);
  // A closed handle is refused by both Close and Signal, and the empty log shows that nothing ran
  // for it.
  EXPECT_EQ(events.Close(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(events.Signal(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gLog, "");
}

}  // namespace
}  // namespace boardsim
