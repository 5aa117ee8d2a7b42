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
    if (FindProtocol(*handle, guid) != nullptr) return EFI_INVALID_PARAMETER;
  }
  record->protocols.push_back({guid, interface});
  *handle = record;
  // Tell everyone waiting for this protocol, in the order they registered.
  std::vector<EFI_EVENT> toSignal;
  for (auto &registration : registrations_) {
    if (registration->live && SameGuid(registration->guid, guid)) {
      registration->fresh.push_back(record);
      toSignal.push_back(registration->event);
    }
  }
  for (EFI_EVENT event : toSignal) signal_(event);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID &guid, void *interface) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  auto it = std::find_if(record->protocols.begin(), record->protocols.end(),
                         [&](const ProtocolEntry &e) { return SameGuid(e.guid, guid) && e.interface == interface; });
  if (it == record->protocols.end()) return EFI_NOT_FOUND;
  record->protocols.erase(it);
  if (record->protocols.empty()) {
    record->live = false;
    for (auto &registration : registrations_) {
      auto &fresh = registration->fresh;
      fresh.erase(std::remove(fresh.begin(), fresh.end(), record), fresh.end());
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID &guid, void **interface) {
  if (interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry *entry = FindProtocol(handle, guid);
  if (entry == nullptr) return EFI_UNSUPPORTED;
  if (EFI_ERROR(entry->openFailure)) return entry->openFailure;
  *interface = entry->interface;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID &guid, void *registration, void **interface) {
  if (interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (registration != nullptr) {
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [&](const auto &r) { return r.get() == registration && r->live; });
    if (it == registrations_.end()) return EFI_NOT_FOUND;
    auto &fresh = (*it)->fresh;
    while (!fresh.empty()) {
      HandleRecord *record = fresh.front();
      fresh.pop_front();
      if (ProtocolEntry *entry = FindProtocol(record, guid)) {
        *interface = entry->interface;
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }
  for (auto &record : handles_) {
    if (!record->live) continue;
    if (ProtocolEntry *entry = FindProtocol(record.get(), guid)) {
      *interface = entry->interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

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
    if (registration->event == event) {
      registration->live = false;
      registration->fresh.clear();
    }
  }
}

EFI_STATUS HandleDatabase::Locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *searchKey,
                                  std::vector<EFI_HANDLE> &handles) {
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
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [&](const auto &r) { return r.get() == searchKey && r->live; });
    if (it == registrations_.end()) return EFI_INVALID_PARAMETER;
    // One new handle per call, as the firmware's own database hands them out.
    if (!(*it)->fresh.empty()) {
      handles.push_back((*it)->fresh.front());
      (*it)->fresh.pop_front();
    }
    break;
  }
  default:
    return EFI_INVALID_PARAMETER;
  }
  return handles.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, std::vector<const EFI_GUID *> &guids) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  guids.clear();
  for (auto &entry : record->protocols) guids.push_back(&entry.guid);
  return EFI_SUCCESS;
}

}  // namespace boardsim
