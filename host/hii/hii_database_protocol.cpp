// EFI_HII_DATABASE_PROTOCOL over the machine's HII database. Package notifications and keyboard
// layouts are not used by this platform's drivers and are reported when called.
#include <cstring>

#include "../core/efi_guid.h"
#include "../core/service_functions.h"
#include "../services/service_call.h"
#include "hii_services.h"

namespace boardsim {
namespace {

// Decodes a driver's package list and stores it in the database with the caller as owner. *Handle
// is cleared once the pointers are checked, so refusals after that leave it null.
EFI_STATUS EFIAPI NewPackageList(CONST EFI_HII_DATABASE_PROTOCOL *This, CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE *Handle) {
  SERVICE_ENTRY("NewPackageList", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "PackageList", PackageList, GuestAccess::kRead);
  RequireGuest(Call, "Handle", Handle, GuestAccess::kWrite);
  if (PackageList == nullptr || Handle == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  *Handle = nullptr;
  // Read once into a local, so the size checked, claimed and decoded is the same number.
  uint32_t length = PackageList->PackageLength;
  // A smaller length could not cover even the list's own header; the upper limit bounds how much
  // is decoded.
  if (length < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || length > hii::kMaxPackageListBytes) {
    M.AddFault("hii-refused", Call.caller, "package list of " + std::to_string(length) + " bytes refused");
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  // The whole list its header states, decoded where it lies.
  RequireGuest(Call, "PackageList", PackageList, length, GuestAccess::kRead);
  hii::PackageList list;
  hii::DecodeError error;
  if (!hii::DecodePackageList({reinterpret_cast<const uint8_t *>(PackageList), length}, list, error)) {
    M.AddFault("hii-refused", Call.caller, "package list " + GuidText(PackageList->PackageListGuid) + " refused: " +
                                               error.text);
    // Malformed bytes give EFI_INVALID_PARAMETER; a well-formed list beyond the decoder gives
    // EFI_UNSUPPORTED.
    return Call.Finish(error.unsupported ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER);
  }
  // The same list may not be published twice for the same driver.
  if (HiiServices::Current().database.Contains(list.guid, DriverHandle)) return Call.Finish(EFI_INVALID_PARAMETER);
  *Handle = HiiServices::Current().database.Add(std::move(list), DriverHandle, Call.caller);
  return Call.Finish(EFI_SUCCESS);
}

// The database refuses unknown and already removed handles alike, so a second removal of the same
// handle returns EFI_NOT_FOUND.
EFI_STATUS EFIAPI RemovePackageList(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  SERVICE_ENTRY("RemovePackageList", EFI_NOT_FOUND);
  return Call.Finish(HiiServices::Current().database.Remove(Handle) ? EFI_SUCCESS : EFI_NOT_FOUND);
}

// The handle and the new packages are not looked at, so the published list stays as it was.
EFI_STATUS EFIAPI UpdatePackageList(CONST EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE,
                                    CONST EFI_HII_PACKAGE_LIST_HEADER *) {
  SERVICE_ENTRY("UpdatePackageList", EFI_OUT_OF_RESOURCES);
  return Unmodelled(Call, "UpdatePackageList");
}

// Says whether a list holds a package of the given type. guid is read only for the GUID type, and
// ListPackageLists has made sure that it is not null then.
bool Matches(const hii::PackageList &list, UINT8 type, const EFI_GUID *guid) {
  if (type == EFI_HII_PACKAGE_TYPE_ALL) return true;
  for (const auto &package : list.packages) {
    if (package.type != type) continue;
    if (type != EFI_HII_PACKAGE_TYPE_GUID) return true;
    // bytes begins with the package header, and the GUID follows directly after it. A mismatch
    // moves on to the next package, as a list may hold several GUID packages.
    if (std::memcmp(package.bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER), guid, sizeof(EFI_GUID)) == 0) return true;
  }
  return false;
}

// Collects the handles of the live lists that match, in publishing order. A caller can pass a
// length of 0 with a null Handle to learn the size needed.
EFI_STATUS EFIAPI ListPackageLists(CONST EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                   CONST EFI_GUID *PackageGuid, UINTN *HandleBufferLength, EFI_HII_HANDLE *Handle) {
  SERVICE_ENTRY("ListPackageLists", EFI_NOT_FOUND);
  // The GUID is read for a search by GUID package only.
  if (PackageType == EFI_HII_PACKAGE_TYPE_GUID) RequireGuest(Call, "PackageGuid", PackageGuid, GuestAccess::kRead);
  RequireGuest(Call, "HandleBufferLength", HandleBufferLength, GuestAccess::kWrite);
  if (HandleBufferLength != nullptr) RequireGuest(Call, "Handle", Handle, *HandleBufferLength, GuestAccess::kWrite);
  // PackageGuid must be given exactly when the type is GUID: a GUID search without one is refused,
  // and so is a search of another type with one.
  if (HandleBufferLength == nullptr || (*HandleBufferLength > 0 && Handle == nullptr) ||
      (PackageType == EFI_HII_PACKAGE_TYPE_GUID) != (PackageGuid != nullptr)) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  std::vector<EFI_HII_HANDLE> found;
  for (auto *record : HiiServices::Current().database.Live()) {
    // The record's address is the handle that Add returned, so Find accepts it.
    if (Matches(record->list, PackageType, PackageGuid)) found.push_back(record);
  }
  // Answered before the size check, so *HandleBufferLength keeps the caller's value when nothing
  // matches.
  if (found.empty()) return Call.Finish(EFI_NOT_FOUND);
  // The length counts bytes, not handles: with 8-byte handles, three matches need 24, so a length
  // of 16 is replaced by 24 and the call returns EFI_BUFFER_TOO_SMALL.
  UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  if (*HandleBufferLength < needed) {
    *HandleBufferLength = needed;
    return Call.Finish(EFI_BUFFER_TOO_SMALL);
  }
  std::memcpy(Handle, found.data(), needed);
  *HandleBufferLength = needed;
  return Call.Finish(EFI_SUCCESS);
}

// Exports one list, or all live lists back to back in publishing order when Handle is null.
EFI_STATUS EFIAPI ExportPackageLists(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                     EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  SERVICE_ENTRY("ExportPackageLists", EFI_NOT_FOUND);
  RequireGuest(Call, "BufferSize", BufferSize, GuestAccess::kWrite);
  if (BufferSize != nullptr) RequireGuest(Call, "Buffer", Buffer, *BufferSize, GuestAccess::kWrite);
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) return Call.Finish(EFI_INVALID_PARAMETER);
  // The bytes are gathered before the size is compared, since a caller whose buffer is too small
  // is told the whole size and receives no data.
  std::vector<uint8_t> bytes;
  if (Handle == nullptr) {
    for (auto *record : HiiServices::Current().database.Live()) {
      auto list = record->list.Export();
      bytes.insert(bytes.end(), list.begin(), list.end());
    }
  } else {
    hii::HiiRecord *record = HiiServices::Current().database.Find(Handle);
    if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
    bytes = record->list.Export();
  }
  if (*BufferSize < bytes.size()) {
    *BufferSize = bytes.size();
    return Call.Finish(EFI_BUFFER_TOO_SMALL);
  }
  std::memcpy(Buffer, bytes.data(), bytes.size());
  *BufferSize = bytes.size();
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI RegisterPackageNotify(CONST EFI_HII_DATABASE_PROTOCOL *, UINT8, CONST EFI_GUID *,
                                        CONST EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE, EFI_HANDLE *) {
  SERVICE_ENTRY("RegisterPackageNotify", EFI_OUT_OF_RESOURCES);
  return Unmodelled(Call, "RegisterPackageNotify");
}

EFI_STATUS EFIAPI UnregisterPackageNotify(CONST EFI_HII_DATABASE_PROTOCOL *, EFI_HANDLE) {
  SERVICE_ENTRY("UnregisterPackageNotify", EFI_NOT_FOUND);
  return Unmodelled(Call, "UnregisterPackageNotify");
}

EFI_STATUS EFIAPI FindKeyboardLayouts(CONST EFI_HII_DATABASE_PROTOCOL *, UINT16 *, EFI_GUID *) {
  SERVICE_ENTRY("FindKeyboardLayouts", EFI_NOT_FOUND);
  return Unmodelled(Call, "FindKeyboardLayouts");
}

EFI_STATUS EFIAPI GetKeyboardLayout(CONST EFI_HII_DATABASE_PROTOCOL *, CONST EFI_GUID *, UINT16 *,
                                    EFI_HII_KEYBOARD_LAYOUT *) {
  SERVICE_ENTRY("GetKeyboardLayout", EFI_NOT_FOUND);
  return Unmodelled(Call, "GetKeyboardLayout");
}

EFI_STATUS EFIAPI SetKeyboardLayout(CONST EFI_HII_DATABASE_PROTOCOL *, CONST EFI_GUID *) {
  SERVICE_ENTRY("SetKeyboardLayout", EFI_NOT_FOUND);
  return Unmodelled(Call, "SetKeyboardLayout");
}

EFI_STATUS EFIAPI GetPackageListHandle(CONST EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE PackageListHandle,
                                       EFI_HANDLE *DriverHandle) {
  SERVICE_ENTRY("GetPackageListHandle", EFI_NOT_FOUND);
  RequireGuest(Call, "DriverHandle", DriverHandle, GuestAccess::kWrite);
  if (DriverHandle == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageListHandle);
  // An unknown or removed handle is EFI_INVALID_PARAMETER here, unlike the EFI_NOT_FOUND of
  // removal and export.
  if (record == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  *DriverHandle = record->driverHandle;
  // A list may be published without a driver handle; then null is written and EFI_NOT_FOUND
  // returned.
  return Call.Finish(record->driverHandle == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS);
}

}  // namespace

// The unmodelled members are filled in too, so a driver that calls one gets a status back.
void FillHiiDatabaseProtocol(EFI_HII_DATABASE_PROTOCOL &p) {
  p.NewPackageList = NewPackageList;
  p.RemovePackageList = RemovePackageList;
  p.UpdatePackageList = UpdatePackageList;
  p.ListPackageLists = ListPackageLists;
  p.ExportPackageLists = ExportPackageLists;
  p.RegisterPackageNotify = RegisterPackageNotify;
  p.UnregisterPackageNotify = UnregisterPackageNotify;
  p.FindKeyboardLayouts = FindKeyboardLayouts;
  p.GetKeyboardLayout = GetKeyboardLayout;
  p.SetKeyboardLayout = SetKeyboardLayout;
  p.GetPackageListHandle = GetPackageListHandle;
  RecordServiceTable(p);
}

}  // namespace boardsim
