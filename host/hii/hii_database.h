// The HII database: the package lists published, each under a handle that stays recognisable
// (and is never reused) after its list is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <uefi/hii.h>

#include "package_list.h"

namespace boardsim::hii {

struct HiiRecord {
  uint64_t id = 0;
  bool live = true;
  int16_t owner = -1;  // image that published it, -1 for the platform
  EFI_HANDLE driverHandle = nullptr;
  PackageList list;
};

class HiiDatabase {
 public:
  EFI_HII_HANDLE Add(PackageList list, EFI_HANDLE driverHandle, int16_t owner);
  bool Remove(EFI_HII_HANDLE handle);
  // nullptr for a handle never handed out or whose list was removed.
  HiiRecord *Find(EFI_HII_HANDLE handle);
  // A live list with this GUID published for this driver handle.
  bool Contains(const EFI_GUID &guid, EFI_HANDLE driverHandle) const;
  // Live lists in the order they were published.
  std::vector<const HiiRecord *> Live() const;
  std::vector<HiiRecord *> Live();

 private:
  uint64_t next_id_ = 1;
  std::vector<std::unique_ptr<HiiRecord>> records_;  // never shrinks
};

}  // namespace boardsim::hii
