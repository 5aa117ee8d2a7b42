/*
 * Stores handles and registrations as heap records whose addresses are the values given to
 * callers. A lookup compares the caller's value with the stored addresses before reading anything
 * through it, so an unknown value simply finds nothing. Installing or reinstalling a protocol
 * stamps its entry with a rising sequence number and then signals the matching registrations. Each
 * registration remembers the last number it handed out, and its searches go on from there. Removed
 * handles and forgotten registrations stay stored but are marked not live.
 */
#include "handle_database.h"

#include <algorithm>

#include "../core/efi_guid.h"

namespace boardsim {

HandleRecord *HandleDatabase::Find(EFI_HANDLE handle) {
  for (auto &record : handles_) {
    if (record.get() == handle) return record->live ? record.get() : nullptr;
  }
  return nullptr;
}

bool HandleDatabase::IsStale(EFI_HANDLE handle) const {
  return std::any_of(handles_.begin(), handles_.end(), [&](const auto &r) { return r.get() == handle && !r->live; });
}

// The result points into the handle's protocol vector, so installing or uninstalling on that
// handle can invalidate it.
ProtocolEntry *HandleDatabase::FindProtocol(EFI_HANDLE handle, const EFI_GUID &guid) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return nullptr;
  for (auto &entry : record->protocols) {
    if (SameGuid(entry.guid, guid)) return &entry;
  }
  return nullptr;
}

bool HandleDatabase::IsInstalled(const EFI_GUID &guid) const {
  for (const auto &record : handles_) {
    if (!record->live) continue;
    for (const auto &entry : record->protocols) {
      if (SameGuid(entry.guid, guid)) return true;
    }
  }
  return false;
}

NotifyRegistration *HandleDatabase::FindRegistration(void *registration) {
  for (auto &r : registrations_) {
    if (r.get() == registration && r->live) return r.get();
  }
  return nullptr;
}

bool HandleDatabase::IsStaleRegistration(void *registration) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [&](const auto &r) { return r.get() == registration && !r->live; });
}

void HandleDatabase::Notify(const EFI_GUID &guid) {
  // Tell everyone waiting for this protocol, in the order they registered.
  std::vector<EFI_EVENT> toSignal;
  // The events are collected before the first is signalled, because a notification that registers
  // another one would grow registrations_ under a loop still walking it.
  for (auto &registration : registrations_) {
    if (registration->live && SameGuid(registration->guid, guid)) toSignal.push_back(registration->event);
  }
  for (EFI_EVENT event : toSignal) signal_(event);
}

EFI_STATUS HandleDatabase::Install(EFI_HANDLE *handle, const EFI_GUID &guid, void *interface) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord *record;
  if (*handle == nullptr) {
    auto created = std::make_unique<HandleRecord>();
    created->id = next_id_++;
    record = created.get();
    handles_.push_back(std::move(created));
  } else {
    record = Find(*handle);
    if (record == nullptr) return EFI_INVALID_PARAMETER;
    // A handle carries a GUID at most once, which is why FindProtocol can stop at its first match.
    if (FindProtocol(*handle, guid) != nullptr) return EFI_INVALID_PARAMETER;
  }
  record->protocols.push_back({guid, interface, next_sequence_++});
  *handle = record;
  // Comes last, so that a notification run from here already finds the entry and the caller's
  // handle filled in.
  Notify(guid);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID &guid, void *interface) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  // Both GUID and interface must match; the right GUID with another interface counts as not found.
  auto it = std::find_if(record->protocols.begin(), record->protocols.end(),
                         [&](const ProtocolEntry &e) { return SameGuid(e.guid, guid) && e.interface == interface; });
  if (it == record->protocols.end()) return EFI_NOT_FOUND;
  record->protocols.erase(it);
  // A handle dies with its last protocol. Its record stays allocated, so the address cannot come
  // back as a new handle while IsStale still knows it.
  if (record->protocols.empty()) record->live = false;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID &guid, void *oldInterface,
                                     void *newInterface) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry *entry = FindProtocol(handle, guid);
  if (entry == nullptr || entry->interface != oldInterface) return EFI_NOT_FOUND;
  entry->interface = newInterface;
  // The fresh number lies beyond each registration's position. If one stands at 5 and instance 3
  // is reinstalled as 9, that instance is handed out again.
  entry->sequence = next_sequence_++;
  entry->staleReported = false;
  Notify(guid);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void **interface) {
  if (interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  // Tested apart from the protocol, since FindProtocol returns null both for an unknown handle and
  // for a missing protocol, and the two give different statuses.
  if (Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry *entry = FindProtocol(handle, guid);
  if (entry == nullptr) return EFI_UNSUPPORTED;
  if (EFI_ERROR(entry->openFailure)) return entry->openFailure;
  *interface = entry->interface;
  return EFI_SUCCESS;
}

// Picks the lowest sequence above the registration's position: with instances 2, 5 and 9 and
// position 2, it picks 5. All live handles are scanned because an old handle can gain a protocol
// late, so handle order is not sequence order. The handle output is left untouched when nothing is
// found.
ProtocolEntry *HandleDatabase::NextFor(const NotifyRegistration &registration, HandleRecord **handle) {
  ProtocolEntry *next = nullptr;
  for (auto &record : handles_) {
    if (!record->live) continue;
    ProtocolEntry *entry = FindProtocol(record.get(), registration.guid);
    if (entry != nullptr && entry->sequence > registration.position &&
        (next == nullptr || entry->sequence < next->sequence)) {
      next = entry;
      *handle = record.get();
    }
  }
  return next;
}

// Works out the next instance afresh, so it matches what Locate returned only if that instance was
// not removed or reinstalled in between. Until it is called, Locate keeps returning the same
// handle.
void HandleDatabase::Advance(void *registration) {
  NotifyRegistration *found = FindRegistration(registration);
  HandleRecord *handle = nullptr;
  if (found == nullptr) return;
  if (ProtocolEntry *next = NextFor(*found, &handle)) found->position = next->sequence;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID &guid, void *registration, void **interface) {
  if (interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  // With a registration, its own GUID decides and the guid argument is not used. The position
  // moves at once, with no call to Advance needed.
  if (registration != nullptr) {
    NotifyRegistration *found = FindRegistration(registration);
    if (found == nullptr) return EFI_NOT_FOUND;
    HandleRecord *handle = nullptr;
    ProtocolEntry *next = NextFor(*found, &handle);
    if (next == nullptr) return EFI_NOT_FOUND;
    found->position = next->sequence;
    *interface = next->interface;
    return EFI_SUCCESS;
  }
  // Without one, the earliest created live handle carrying the protocol wins, whatever the
  // sequence numbers say.
  for (auto &record : handles_) {
    if (!record->live) continue;
    if (ProtocolEntry *entry = FindProtocol(record.get(), guid)) {
      *interface = entry->interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// The position starts at 0 and sequence numbers at 1, so existing instances lie ahead of a new
// registration. Registering signals nothing by itself.
EFI_STATUS HandleDatabase::RegisterNotify(const EFI_GUID &guid, EFI_EVENT event, void **registration) {
  if (event == nullptr || registration == nullptr) return EFI_INVALID_PARAMETER;
  auto created = std::make_unique<NotifyRegistration>();
  created->guid = guid;
  created->event = event;
  *registration = created.get();
  registrations_.push_back(std::move(created));
  return EFI_SUCCESS;
}

void HandleDatabase::ForgetEvent(EFI_EVENT event) {
  for (auto &registration : registrations_) {
    // Marked rather than erased, so that IsStaleRegistration can still recognise the key.
    if (registration->event == event) registration->live = false;
  }
}

EFI_STATUS HandleDatabase::Locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *searchKey,
                                  std::vector<EFI_HANDLE> &handles) {
  // Cleared before any check, so a failed search leaves the list empty.
  handles.clear();
  switch (type) {
  case AllHandles:
    for (auto &record : handles_) {
      if (record->live) handles.push_back(record.get());
    }
    break;
  case ByProtocol:
    if (guid == nullptr) return EFI_INVALID_PARAMETER;
    for (auto &record : handles_) {
      if (record->live && FindProtocol(record.get(), *guid) != nullptr) handles.push_back(record.get());
    }
    break;
  case ByRegisterNotify: {
    NotifyRegistration *found = FindRegistration(searchKey);
    if (found == nullptr) return EFI_INVALID_PARAMETER;
    // One instance per call, as the firmware's own database hands them out.
    HandleRecord *handle = nullptr;
    if (NextFor(*found, &handle) != nullptr) handles.push_back(handle);
    break;
  }
  default:
    return EFI_INVALID_PARAMETER;
  }
  return handles.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The pointers lead into the handle's own entries and hold only until its protocols change. On an
// unknown handle the caller's list is left as it was.
EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, std::vector<const EFI_GUID *> &guids) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  guids.clear();
  for (auto &entry : record->protocols) guids.push_back(&entry.guid);
  return EFI_SUCCESS;
}

}  // namespace boardsim
