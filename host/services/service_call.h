// The gate every service call passes: it counts the call, decides whether fault injection
// fails it, and records it in the trace with the image that made it.
#pragma once

#include "../core/service_index.h"
#include "service_context.h"
#include "tpl_rules.h"

namespace boardsim {

// What a service call site knows of its service once and for all: the name (a string literal,
// which the trace keeps), its number, and the highest TPL it may be called at.
struct ServiceKey {
  explicit ServiceKey(const char *name_) : name(name_), index(ServiceIndex(name_)), highestTpl(HighestTplFor(name_)) {}
  const char *name;
  uint32_t index;
  EFI_TPL highestTpl;
};

// Where the service in which this stands was called from: a guest image's own return address
// when the call came from a shipped image on the CPU emulator, else the service function's.
#define SERVICE_CALLER()                                                          \
  (::boardsim::ServiceContext::Current().guestCaller != nullptr                   \
       ? ::boardsim::ServiceContext::Current().guestCaller                        \
       : static_cast<const void *>(__builtin_return_address(0)))

// The call site's own key, made on its first call.
#define SERVICE_KEY(Name)                                        \
  ([]() -> const ::boardsim::ServiceKey & {                       \
    static const ::boardsim::ServiceKey key(Name);                \
    return key;                                                   \
  }())

class ServiceCall {
 public:
  ServiceCall(const ServiceKey &key, const void *returnAddress_)
      : context(ServiceContext::Current()), name(key.name), returnAddress(returnAddress_) {
    bool fail;
    uint32_t number = context.plan.Count(key.index, fail);
    caller = context.ImageAt(returnAddress_);
    injected = fail;
    if (context.events.current() > key.highestTpl) ReportServiceTpl(context, key.name, key.highestTpl, caller);
    at_ = context.trace.ServiceBegin(key.name, number, caller, fail);
  }
  EFI_STATUS Finish(EFI_STATUS status) {
    context.trace.ServiceEnd(at_, status);
    return status;
  }

  ServiceContext &context;
  const char *name;           // the service's
  const void *returnAddress;  // where in its image the caller called from
  int16_t caller;
  bool injected;

 private:
  size_t at_;
};

// The pointers a driver passes a service, checked before the service reads or writes through
// them: SIZE bytes at POINTER must lie in memory the driver may reach with that access (for a
// shipped image on the CPU emulator: its guest memory, with the rights it has there). Otherwise
// the call is a `bad-pointer` fault of the driver that names the service, the argument and its
// value, and the boot ends there, as the DXE core's exception would end it. A null pointer is the
// service's own business (most refuse it with EFI_INVALID_PARAMETER) and is not checked.
enum class GuestAccess { kRead, kWrite };
void RequireGuest(ServiceCall &call, const char *argument, const void *pointer, size_t size, GuestAccess access);
template <typename T> void RequireGuest(ServiceCall &call, const char *argument, T *pointer, GuestAccess access) {
  RequireGuest(call, argument, pointer, sizeof(T), access);
}
// A string the service reads up to its terminator: the characters and the terminator.
void RequireGuestString(ServiceCall &call, const char *argument, const CHAR16 *string);
void RequireGuestString(ServiceCall &call, const char *argument, const CHAR8 *string);
// A device path the service walks: every node, up to and including the end of the entire path,
// must be readable. Returns the path's size; 0 when a node shorter than its header stops the walk.
size_t RequireGuestDevicePath(ServiceCall &call, const char *argument, const void *path);
// The check for the services that do not pass the gate and cannot refuse a call (CopyMem and
// SetMem: no status, not traced), named by SERVICE and called from RETURNADDRESS. A null
// pointer is checked as any other: they have no way to refuse one.
void RequireGuestBuffer(ServiceContext &context, const char *service, const void *returnAddress, const char *argument,
                        const void *pointer, size_t size, GuestAccess access);

// The arguments of a shipped image's call the machine hands a service: a variadic service reads
// no more than these (the first included) from a guest.
constexpr size_t kGuestCallArguments = 16;

// Services this emulator does not model: the call is refused and reported, so a driver that
// starts to depend on one is noticed rather than silently served.
inline EFI_STATUS Unmodelled(ServiceCall &call, const char *name) {
  call.context.AddFault("unmodelled-service", call.caller, std::string(name) + " is not modelled by the emulator");
  return call.Finish(EFI_UNSUPPORTED);
}

// A handle, event or registration that was valid once and has gone since: the DXE core would
// read freed memory; here the call is refused as before and reported.
inline void ReportStale(ServiceCall &call, const char *service, EFI_HANDLE handle, EFI_EVENT event,
                        void *registration) {
  ServiceContext &m = call.context;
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
  ServiceCall Call(SERVICE_KEY(Name), SERVICE_CALLER());           \
  if (Call.injected) return Call.Finish(FailStatus);             \
  ServiceContext &M = Call.context;                                     \
  (void)M

}  // namespace boardsim
