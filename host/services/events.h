// Events, event groups and task priority levels. A signalled notify-signal event queues its
// notification; queued notifications run, highest priority first, as soon as the current
// priority level is below theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <uefi/system_table.h>

namespace boardsim {

struct EventRecord {
  uint32_t type = 0;
  EFI_TPL tpl = 0;
  EFI_EVENT_NOTIFY notify = nullptr;
  void *context = nullptr;
  std::optional<EFI_GUID> group;
  bool signalled = false;
  bool queued = false;
  bool closed = false;
  int16_t creator = -1;  // image that created it
  bool goneReported = false;  // reported as left open by an image that has gone
};

class EventService {
 public:
  // Runs one notification function; the machine decides whether the code may be called.
  using Invoke = std::function<void(EventRecord &event)>;
  explicit EventService(Invoke invoke) : invoke_(std::move(invoke)) {}

  EFI_STATUS Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void *context, const EFI_GUID *group,
                    int16_t creator, EFI_EVENT *event);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);

  EFI_TPL Raise(EFI_TPL tpl);
  void Restore(EFI_TPL tpl);
  EFI_TPL current() const { return tpl_; }

  // Signals every event of a group, as the platform does for ReadyToBoot.
  void SignalGroup(const EFI_GUID &group);

  EventRecord *Find(EFI_EVENT event);  // nullptr for unknown or closed events
  bool IsClosed(EFI_EVENT event) const;  // an event this service made and that was closed
  const std::vector<std::unique_ptr<EventRecord>> &all() const { return events_; }

 private:
  void Queue(EventRecord &event);
  void Dispatch();

  Invoke invoke_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::vector<std::unique_ptr<EventRecord>> events_;  // never shrinks: stale handles stay recognisable
  std::vector<EventRecord *> queue_;
};

}  // namespace boardsim
