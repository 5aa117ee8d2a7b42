// The gate every service call passes: it counts the call, decides whether fault injection
// fails it, and records it in the trace with the image that made it.
#pragma once

#include "../core/machine.h"
#include "tpl_rules.h"

namespace boardsim {

class ServiceCall {
 public:
  ServiceCall(const char *name, const void *returnAddress) : machine(Machine::Current()) {
    bool fail;
    uint32_t number = machine.plan.Count(name, fail);
    caller = machine.ImageAt(returnAddress);
    injected = fail;
    CheckServiceTpl(machine, name, caller);
    at_ = machine.trace.ServiceBegin(name, number, caller, fail);
  }
  EFI_STATUS Finish(EFI_STATUS status) {
    machine.trace.ServiceEnd(at_, status);
    return status;
  }

  Machine &machine;
  int16_t caller;
  bool injected;

 private:
  size_t at_;
};

// Services this emulator does not model: the call is refused and reported, so a driver that
// starts to depend on one is noticed rather than silently served.
inline EFI_STATUS Unmodelled(ServiceCall &call, const char *name) {
  call.machine.AddFault("unmodelled-service", call.caller, std::string(name) + " is not modelled by the emulator");
  return call.Finish(EFI_UNSUPPORTED);
}

// A handle, event or registration that was valid once and has gone since: the DXE core would
// read freed memory; here the call is refused as before and reported.
inline void ReportStale(ServiceCall &call, const char *service, EFI_HANDLE handle, EFI_EVENT event,
                        void *registration) {
  Machine &m = call.machine;
  std::string name(service);
  if (handle != nullptr && m.handles.IsStale(handle)) {
    m.AddFault("stale-handle", call.caller, name + " was given a handle that has been removed");
  }
  if (event != nullptr && m.events.IsClosed(event)) {
    m.AddFault("stale-event", call.caller, name + " was given an event that has been closed");
  }
  if (registration != nullptr && m.handles.IsStaleRegistration(registration)) {
    m.AddFault("stale-registration", call.caller, name + " was given a registration whose event has been closed");
  }
}

// Opens a service body: `Call` is the gate; an injected failure returns FailStatus at once.
#define SERVICE_ENTRY(Name, FailStatus)                           \
  ServiceCall Call(Name, __builtin_return_address(0));           \
  if (Call.injected) return Call.Finish(FailStatus);             \
  Machine &M = Call.machine;                                     \
  (void)M

}  // namespace boardsim
