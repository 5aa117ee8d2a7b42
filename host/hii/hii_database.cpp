/*
 * Keeps published package lists in records whose addresses serve as their handles, and looks them
 * up by handle or by GUID and driver.
 */
#include "hii_database.h"

#include "../core/efi_guid.h"

namespace boardsim::hii {

EFI_HII_HANDLE HiiDatabase::Add(PackageList list, EFI_HANDLE driverHandle, int16_t owner) {
  auto record = std::make_unique<HiiRecord>();
  record->id = next_id_++;
  record->owner = owner;
  record->driverHandle = driverHandle;
  record->list = std::move(list);
  // Each record has its own allocation, so growth of the vector leaves handles valid.
  records_.push_back(std::move(record));
  return records_.back().get();
}

HiiRecord *HiiDatabase::Find(EFI_HII_HANDLE handle) {
  for (auto &record : records_) {
    // The handle is compared by address and not dereferenced, so a stray pointer just finds
    // nothing.
    if (record.get() == handle) return record->live ? record.get() : nullptr;
  }
  return nullptr;
}

bool HiiDatabase::Remove(EFI_HII_HANDLE handle) {
  HiiRecord *record = Find(handle);
  if (record == nullptr) return false;
  // The record stays allocated so its address cannot come back as a new handle; only its list is
  // emptied.
  record->live = false;
  record->list = {};
  return true;
}

bool HiiDatabase::Contains(const EFI_GUID &guid, EFI_HANDLE driverHandle) const {
  for (const auto &record : records_) {
    if (record->live && record->driverHandle == driverHandle && SameGuid(record->list.guid, guid)) return true;
  }
  return false;
}

std::vector<const HiiRecord *> HiiDatabase::Live() const {
  std::vector<const HiiRecord *> live;
  for (const auto &record : records_) {
    if (record->live) live.push_back(record.get());
  }
  return live;
}

std::vector<HiiRecord *> HiiDatabase::Live() {
  std::vector<HiiRecord *> live;
  for (auto &record : records_) {
    if (record->live) live.push_back(record.get());
  }
  return live;
}

}  // namespace boardsim::hii
