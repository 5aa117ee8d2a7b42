/*
 * Building a context fills both service tables and hangs them on the system table that drivers
 * see; later calls add to its fault lists and its cache of guest GUIDs.
 */
#include "service_context.h"

#include <cstring>

namespace boardsim {

ServiceContext::ServiceContext(const BoardConfig &board_, VariableStore &variables_, size_t traceEvents,
                               TraceKinds traceKinds)
    : CurrentOf(this),
      board(board_),
      trace(traceKinds),
      plan(board_.fail),
      events([this](EventRecord &event) { InvokeNotify(event); }),
      handles([this](EFI_EVENT event) { events.Signal(event); }),
      variables(variables_) {
  trace.Reserve(traceEvents);
  FillBootServices(bootServices);
  FillRuntimeServices(runtimeServices);
  systemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  systemTable.Hdr.Revision = (2 << 16) | 100;
  systemTable.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  systemTable.BootServices = &bootServices;
  systemTable.RuntimeServices = &runtimeServices;
}

const EFI_GUID *ServiceContext::GuestGuid(const EFI_GUID &guid) {
  std::array<uint8_t, 16> key;
  std::memcpy(key.data(), &guid, sizeof(guid));
  // A reference into the map: a new key starts as null, and the assignment below stores the copy
  // for the next caller.
  const EFI_GUID *&copy = guestGuids_[key];
  if (copy == nullptr) copy = new (NewGuestBytes(sizeof(EFI_GUID), 8)) EFI_GUID(guid);
  return copy;
}

// Repeats are kept, unlike in AddFinding.
void ServiceContext::AddFault(std::string kind, int16_t image, std::string detail) {
  faults.push_back({std::move(kind), ImageName(image), std::move(detail)});
}

void ServiceContext::AddFinding(std::string kind, int16_t image, std::string detail) {
  Fault finding{std::move(kind), ImageName(image), std::move(detail)};
  // Two findings are the same only if kind, image name and detail all match.
  for (const Fault &known : findings) {
    if (known.kind == finding.kind && known.image == finding.image && known.detail == finding.detail) return;
  }
  findings.push_back(std::move(finding));
}

}  // namespace boardsim
