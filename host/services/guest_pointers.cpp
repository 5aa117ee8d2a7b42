// The checks of the pointers drivers pass to services (service_call.h).
#include <cstdio>

#include "service_call.h"

namespace boardsim {
namespace {

[[noreturn]] void BadPointer(ServiceCall &call, const char *argument, const void *pointer, const std::string &what) {
  char value[24];
  std::snprintf(value, sizeof(value), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  call.context.AddFault("bad-pointer", call.caller,
                        std::string(call.name) + " was given " + argument + " = " + value + ": " + what +
                            "; called at " + call.context.PlaceOf(call.returnAddress) + "; the boot ended there");
  throw MachineHalted{true};
}

template <typename Char> void RequireTerminated(ServiceCall &call, const char *argument, const Char *string) {
  if (string == nullptr) return;
  size_t reach = call.context.GuestReach(string, false);
  for (size_t i = 0; (i + 1) * sizeof(Char) <= reach; i++) {
    if (string[i] == 0) return;
  }
  BadPointer(call, argument, string, "the string does not end in memory the driver may read");
}

}  // namespace

void RequireGuest(ServiceCall &call, const char *argument, const void *pointer, size_t size, GuestAccess access) {
  bool write = access == GuestAccess::kWrite;
  if (pointer == nullptr || call.context.GuestMay(pointer, size, write)) return;
  BadPointer(call, argument, pointer,
             std::to_string(size) + " bytes there are not memory the driver may " + (write ? "write" : "read"));
}

void RequireGuestString(ServiceCall &call, const char *argument, const CHAR16 *string) {
  RequireTerminated(call, argument, string);
}

void RequireGuestString(ServiceCall &call, const char *argument, const CHAR8 *string) {
  RequireTerminated(call, argument, string);
}

}  // namespace boardsim
