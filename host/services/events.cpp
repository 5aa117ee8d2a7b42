#include "events.h"

#include <algorithm>

#include "../core/efi_guid.h"

namespace boardsim {

static bool IsValidNotifyTpl(EFI_TPL tpl) { return tpl > TPL_APPLICATION && tpl < TPL_HIGH_LEVEL; }

// The eight event types UEFI allows; the DXE core refuses every other combination.
static bool IsAllowedType(uint32_t type) {
  const uint32_t allowed[] = {EVT_TIMER | EVT_NOTIFY_SIGNAL,    EVT_TIMER,
                              EVT_NOTIFY_WAIT,                  EVT_NOTIFY_SIGNAL,
                              EVT_SIGNAL_EXIT_BOOT_SERVICES,    EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE,
                              0,                                EVT_TIMER | EVT_NOTIFY_WAIT};
  return std::find(std::begin(allowed), std::end(allowed), type) != std::end(allowed);
}

EFI_STATUS EventService::Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void *context,
                                const EFI_GUID *group, int16_t creator, EFI_EVENT *event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsAllowedType(type)) return EFI_INVALID_PARAMETER;
  bool notifies = (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0;
  if (notifies && (notify == nullptr || !IsValidNotifyTpl(tpl))) return EFI_INVALID_PARAMETER;
  if (group != nullptr && (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE)) {
    return EFI_INVALID_PARAMETER;
  }
  auto record = std::make_unique<EventRecord>();
  record->type = type;
  record->tpl = tpl;
  record->notify = notifies ? notify : nullptr;
  record->context = context;
  if (group != nullptr) record->group = *group;
  record->creator = creator;
  *event = record.get();
  events_.push_back(std::move(record));
  return EFI_SUCCESS;
}

bool EventService::IsClosed(EFI_EVENT event) const {
  return std::any_of(events_.begin(), events_.end(), [&](const auto &r) { return r.get() == event && r->closed; });
}

EventRecord *EventService::Find(EFI_EVENT event) {
  for (auto &record : events_) {
    if (record.get() == event) return record->closed ? nullptr : record.get();
  }
  return nullptr;
}

void EventService::Queue(EventRecord &event) {
  event.signalled = true;
  if ((event.type & EVT_NOTIFY_SIGNAL) && !event.queued) {
    event.queued = true;
    queue_.push_back(&event);
  }
}

EFI_STATUS EventService::Signal(EFI_EVENT handle) {
  EventRecord *event = Find(handle);
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  if (event->group && (event->type & EVT_NOTIFY_SIGNAL)) {
    event->signalled = true;
    SignalGroup(*event->group);
  } else {
    Queue(*event);
    Dispatch();
  }
  return EFI_SUCCESS;
}

// Only the notify-signal members of a group are signalled. The DXE core keeps those newest
// first and queues them in that order, so within one level the newest member runs first.
void EventService::SignalGroup(const EFI_GUID &group) {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    EventRecord &record = **it;
    if (!record.closed && (record.type & EVT_NOTIFY_SIGNAL) && record.group && SameGuid(*record.group, group)) {
      Queue(record);
    }
  }
  Dispatch();
}

EFI_STATUS EventService::Close(EFI_EVENT handle) {
  EventRecord *event = Find(handle);
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  event->closed = true;
  queue_.erase(std::remove(queue_.begin(), queue_.end(), event), queue_.end());
  return EFI_SUCCESS;
}

EFI_STATUS EventService::Check(EFI_EVENT handle) {
  EventRecord *event = Find(handle);
  if (event == nullptr || (event->type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  // A wait event not yet signalled runs its notify function, which may signal it.
  if (!event->signalled && (event->type & EVT_NOTIFY_WAIT) && !event->queued) {
    event->queued = true;
    queue_.push_back(event);
    Dispatch();
  }
  if (event->signalled) {
    event->signalled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_TPL EventService::Raise(EFI_TPL tpl) {
  EFI_TPL old = tpl_;
  if (tpl > tpl_) tpl_ = tpl;
  return old;
}

void EventService::Restore(EFI_TPL tpl) {
  if (tpl < tpl_) tpl_ = tpl;
  Dispatch();
}

// Runs queued notifications whose level is above the current one, highest first, each at its
// own level. A notification that signals an event of a higher level has it run at once,
// inside its own call; lower or equal levels wait until it returns.
void EventService::Dispatch() {
  for (;;) {
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if ((*it)->tpl > tpl_ && (best == queue_.end() || (*it)->tpl > (*best)->tpl)) best = it;
    }
    if (best == queue_.end()) break;
    EventRecord *event = *best;
    queue_.erase(best);
    event->queued = false;
    // A wait event stays signalled until CheckEvent takes it.
    if (event->type & EVT_NOTIFY_SIGNAL) event->signalled = false;
    EFI_TPL saved = tpl_;
    tpl_ = event->tpl;
    invoke_(*event);
    tpl_ = saved;
  }
}

}  // namespace boardsim
