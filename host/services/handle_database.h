// The handle and protocol database: handles carrying protocol interfaces, and protocol
// notifications that signal an event when a protocol is installed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <uefi/system_table.h>

namespace boardsim {

struct ProtocolEntry {
  EFI_GUID guid;
  void *interface;
  // HandleProtocol on this entry fails with this status (a device that cannot be opened).
  EFI_STATUS openFailure = EFI_SUCCESS;
  // Already reported as pointing into freed pool or a gone image; reported once.
  bool staleReported = false;
};

struct HandleRecord {
  uint64_t id = 0;
  bool live = true;
  std::vector<ProtocolEntry> protocols;
};

struct NotifyRegistration {
  EFI_GUID guid;
  EFI_EVENT event;
  std::deque<HandleRecord *> fresh;  // handles with a new instance not yet located
  bool live = true;
};

class HandleDatabase {
 public:
  using SignalEvent = std::function<void(EFI_EVENT)>;
  explicit HandleDatabase(SignalEvent signal) : signal_(std::move(signal)) {}

  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void **interface);
  EFI_STATUS LocateProtocol(const EFI_GUID &guid, void *registration, void **interface);
  EFI_STATUS RegisterNotify(const EFI_GUID &guid, EFI_EVENT event, void **registration);
  // Handles matching a search, in installation order.
  EFI_STATUS Locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *searchKey,
                    std::vector<EFI_HANDLE> &handles);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, std::vector<const EFI_GUID *> &guids);

  // A closed event takes its protocol notifications with it.
  void ForgetEvent(EFI_EVENT event);

  HandleRecord *Find(EFI_HANDLE handle);  // nullptr for unknown or removed handles
  ProtocolEntry *FindProtocol(EFI_HANDLE handle, const EFI_GUID &guid);
  const std::vector<std::unique_ptr<HandleRecord>> &handles() const { return handles_; }

 private:
  uint64_t next_id_ = 1;
  SignalEvent signal_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;  // never shrinks: stale handles stay recognisable
  std::vector<std::unique_ptr<NotifyRegistration>> registrations_;
};

}  // namespace boardsim
