// Notification order of the event service: by priority level first, then in signal order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/events.h"

namespace boardsim {
namespace {

// Checks the order in which the event service hands events to its runner, the callback given to
// its constructor. The runners here log or count and do not call the event's own notify function,
// so the order is seen apart from what a notification does.
const EFI_GUID kGroup = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};

// Does nothing and is not called by these runners; it is there because the service refuses a
// notify-signal event without a function.
VOID EFIAPI Notify(EFI_EVENT, VOID *) {}

TEST(EventDispatch, GroupSignalRunsNotifyLevelBeforeCallbackLevelNewestFirst) {
  std::vector<std::string> order;
  EventService events([&](EventRecord &event) { order.push_back(static_cast<const char *>(event.context)); });
  EFI_EVENT a, b, c;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, (void *)"callback-1", &kGroup, -1, &a), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Notify, (void *)"notify", &kGroup, -1, &b), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, (void *)"callback-2", &kGroup, -1, &c), EFI_SUCCESS);
  events.SignalGroup(kGroup);
  // Within one level the newest member first, as the DXE core queues a group.
  EXPECT_EQ(order, (std::vector<std::string>{"notify", "callback-2", "callback-1"}));
  // The level must be back where it started once the queue is drained.
  EXPECT_EQ(events.current(), EFI_TPL(TPL_APPLICATION));
}

// The event closes itself while its own notification runs. The second group signal must then find
// no member, so the count stays at 1.
TEST(EventDispatch, ClosedEventIsNotRunAgain) {
  int runs = 0;
  // The runner needs the service, which does not exist until its constructor has taken the runner.
  // The pointer is filled in before the first signal.
  EventService *service = nullptr;
  EventService events([&](EventRecord &event) {
    runs++;
    service->Close(&event);
  });
  service = &events;
  EFI_EVENT event;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Notify, nullptr, &kGroup, -1, &event), EFI_SUCCESS);
  events.SignalGroup(kGroup);
  events.SignalGroup(kGroup);
  EXPECT_EQ(runs, 1);
}

TEST(EventDispatch, HigherLevelSignalledFromANotificationRunsInsideIt) {
  std::vector<std::string> order;
  // Captured by reference, because the event is created only after the runner.
  EFI_EVENT high = nullptr;
  EventService *service = nullptr;
  EventService events([&](EventRecord &event) {
    std::string name = static_cast<const char *>(event.context);
    order.push_back(name + " begins");
    if (name == "callback") service->Signal(high);
    order.push_back(name + " ends");
  });
  service = &events;
  EFI_EVENT low;
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify, (void *)"callback", nullptr, -1, &low), EFI_SUCCESS);
  ASSERT_EQ(events.Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Notify, (void *)"notify", nullptr, -1, &high), EFI_SUCCESS);
  events.Signal(low);
  // The notify-level event runs inside the Signal call, between the two callback lines, rather
  // than after the callback ends.
  EXPECT_EQ(order, (std::vector<std::string>{"callback begins", "notify begins", "notify ends", "callback ends"}));
}

}  // namespace
}  // namespace boardsim
