// The handle and protocol database: handles carrying protocol interfaces, and protocol
// notifications that signal an event when a protocol is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <uefi/system_table.h>

namespace boardsim {

struct ProtocolEntry {
  EFI_GUID guid;
  void *interface;
  // Place in the protocol's instance list, in installation order; a reinstalled instance goes
  // to the end again.
  uint64_t sequence = 0;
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

// A registration walks the protocol's instance list from its start, as the DXE core's does:
// instances installed before the registration are handed out too, one per lookup.
struct NotifyRegistration {
  EFI_GUID guid;
  EFI_EVENT event;
  uint64_t position = 0;  // sequence of the last instance handed out
  bool live = true;
};

class HandleDatabase {
 public:
  using SignalEvent = std::function<void(EFI_EVENT)>;
  explicit HandleDatabase(SignalEvent signal) : signal_(std::move(signal)) {}

  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  // Replaces an instance's interface on its handle (the handle stays, even when that is its only
  // protocol) and tells the protocol's registrations as an installation does.
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID &guid, void *oldInterface, void *newInterface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void **interface);
  EFI_STATUS LocateProtocol(const EFI_GUID &guid, void *registration, void **interface);
  EFI_STATUS RegisterNotify(const EFI_GUID &guid, EFI_EVENT event, void **registration);
  // Handles matching a search, in installation order.
  // A search by registration hands out its next instance without using it up; Advance uses it
  // up once the caller has really been given it.
  EFI_STATUS Locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *searchKey,
                    std::vector<EFI_HANDLE> &handles);
  void Advance(void *registration);
  NotifyRegistration *FindRegistration(void *registration);
  // A registration this database made whose event has since been closed.
  bool IsStaleRegistration(void *registration) const;
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, std::vector<const EFI_GUID *> &guids);

  // A closed event takes its protocol notifications with it.
  void ForgetEvent(EFI_EVENT event);

  // Whether some live handle carries the protocol: what a dependency's PUSH asks.
  bool IsInstalled(const EFI_GUID &guid) const;

  HandleRecord *Find(EFI_HANDLE handle);  // nullptr for unknown or removed handles
  // A handle this database handed out and has since removed.
  bool IsStale(EFI_HANDLE handle) const;
  ProtocolEntry *FindProtocol(EFI_HANDLE handle, const EFI_GUID &guid);
  const std::vector<std::unique_ptr<HandleRecord>> &handles() const { return handles_; }

 private:
  // The first instance of the registration's protocol after its position, with its handle.
  ProtocolEntry *NextFor(const NotifyRegistration &registration, HandleRecord **handle);
  void Notify(const EFI_GUID &guid);

  uint64_t next_id_ = 1;
  uint64_t next_sequence_ = 1;
  SignalEvent signal_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;  // never shrinks: stale handles stay recognisable
  std::vector<std::unique_ptr<NotifyRegistration>> registrations_;
};

}  // namespace boardsim
