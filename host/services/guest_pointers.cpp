// The checks of the pointers drivers pass to services (service_call.h).
#include <cstdio>

#include "device_path_size.h"
#include "service_call.h"

namespace boardsim {
namespace {

// Records the fault, then throws, so control never comes back to the service. The checks below
// rely on this: code after a failed check does not run.
[[noreturn]] void BadPointer(ServiceContext &context, const char *service, const void *returnAddress,
                             const char *argument, const void *pointer, const std::string &what) {
  char value[24];
  std::snprintf(value, sizeof(value), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  context.AddFault("bad-pointer", context.ImageAt(returnAddress),
                   std::string(service) + " was given " + argument + " = " + value + ": " + what + "; called at " +
                       context.PlaceOf(returnAddress) + "; the boot ended there");
  throw MachineHalted{true};
}

[[noreturn]] void BadPointer(ServiceCall &call, const char *argument, const void *pointer, const std::string &what) {
  BadPointer(call.context, call.name, call.returnAddress, argument, pointer, what);
}

// Null passes without a fault.
template <typename Char> void RequireTerminated(ServiceCall &call, const char *argument, const Char *string) {
  if (string == nullptr) return;
  size_t reach = call.context.GuestReach(string, false);
  // Reach counts bytes, so only characters lying wholly inside it are read. With CHAR16 and a
  // reach of 5, indexes 0 and 1 are tested and the odd fifth byte is left alone.
  for (size_t i = 0; (i + 1) * sizeof(Char) <= reach; i++) {
    if (string[i] == 0) return;
  }
  BadPointer(call, argument, string, "the string does not end in memory the driver may read");
}

std::string Unreachable(size_t size, GuestAccess access) {
  return std::to_string(size) + " bytes there are not memory the driver may " +
         (access == GuestAccess::kWrite ? "write" : "read");
}

}  // namespace

// Null passes here, so a service that cannot work with null has to refuse it itself.
void RequireGuest(ServiceCall &call, const char *argument, const void *pointer, size_t size, GuestAccess access) {
  if (pointer == nullptr || call.context.GuestMay(pointer, size, access == GuestAccess::kWrite)) return;
  BadPointer(call, argument, pointer, Unreachable(size, access));
}

// Unlike RequireGuest, this has no exemption for null: the pointer goes to GuestMay whatever its
// value. It takes the context and service name directly, for callers without a ServiceCall.
void RequireGuestBuffer(ServiceContext &context, const char *service, const void *returnAddress, const char *argument,
                        const void *pointer, size_t size, GuestAccess access) {
  if (context.GuestMay(pointer, size, access == GuestAccess::kWrite)) return;
  BadPointer(context, service, returnAddress, argument, pointer, Unreachable(size, access));
}

void RequireGuestString(ServiceCall &call, const char *argument, const CHAR16 *string) {
  RequireTerminated(call, argument, string);
}

void RequireGuestString(ServiceCall &call, const char *argument, const CHAR8 *string) {
  RequireTerminated(call, argument, string);
}

// Only a path that runs out of readable memory ends the boot. A node shorter than its header gives
// 0, the same result as a null path, so 0 means there is no usable size.
size_t RequireGuestDevicePath(ServiceCall &call, const char *argument, const void *path) {
  if (path == nullptr) return 0;
  DevicePathExtent extent = DevicePathSize(path, call.context.GuestReach(path, false));
  if (extent.pastReach) BadPointer(call, argument, path, "the device path does not end in memory the driver may read");
  return extent.size;
}

}  // namespace boardsim
