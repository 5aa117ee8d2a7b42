// The runtime-services table: variables and the clock. Resets and capsules are not the
// business of boot-service drivers; a call to them is reported.
#include "../core/service_functions.h"
#include "service_call.h"

namespace boardsim {
namespace {

EFI_STATUS EFIAPI GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  // An injected failure returns here, before any argument is looked at, and leaves Time unwritten.
  SERVICE_ENTRY("GetTime", EFI_DEVICE_ERROR);
  RequireGuest(Call, "Time", Time, GuestAccess::kWrite);
  RequireGuest(Call, "Capabilities", Capabilities, GuestAccess::kWrite);
  // RequireGuest lets null through, so the required pointer is refused here; Capabilities may be
  // null and is then skipped.
  if (Time == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  const ClockConfig &clock = M.board.clock;
  if (clock.unreadable) return Call.Finish(EFI_DEVICE_ERROR);
  *Time = {};
  Time->Year = clock.time.year;
  Time->Month = clock.time.month;
  Time->Day = clock.time.day;
  Time->Hour = clock.time.hour;
  Time->Minute = clock.time.minute;
  Time->Second = clock.time.second;
  Time->Nanosecond = clock.time.nanosecond;
  // The test is for presence, so a configured offset of 0 is reported as 0 and not as unspecified.
  Time->TimeZone = clock.time.utc_offset_minutes ? *clock.time.utc_offset_minutes : 0x7FF;  // unspecified
  // In UEFI's field order: one count per second, an accuracy of 50 parts per million (given in
  // millionths of that), and FALSE because setting the time does not clear the part below the
  // resolution.
  if (Capabilities != nullptr) *Capabilities = {1, 50000000, FALSE};
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI SetTime(EFI_TIME *) {
  SERVICE_ENTRY("SetTime", EFI_DEVICE_ERROR);
  return Unmodelled(Call, "SetTime");
}

EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) {
  SERVICE_ENTRY("GetWakeupTime", EFI_DEVICE_ERROR);
  return Unmodelled(Call, "GetWakeupTime");
}

EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME *) {
  SERVICE_ENTRY("SetWakeupTime", EFI_DEVICE_ERROR);
  return Unmodelled(Call, "SetWakeupTime");
}

EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) {
  // Injected or not, the caller sees EFI_UNSUPPORTED; only a call that gets past this line adds a
  // fault.
  SERVICE_ENTRY("SetVirtualAddressMap", EFI_UNSUPPORTED);
  return Unmodelled(Call, "SetVirtualAddressMap");
}

EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) {
  // The TPL rules have no entry for this name, so its limit is TPL_HIGH_LEVEL.
  SERVICE_ENTRY("ConvertPointer", EFI_UNSUPPORTED);
  return Unmodelled(Call, "ConvertPointer");
}

EFI_STATUS EFIAPI GetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize,
                              VOID *Data) {
  SERVICE_ENTRY("GetVariable", EFI_DEVICE_ERROR);
  RequireGuestString(Call, "VariableName", VariableName);
  RequireGuest(Call, "VendorGuid", VendorGuid, GuestAccess::kRead);
  RequireGuest(Call, "Attributes", Attributes, GuestAccess::kWrite);
  // Has to be checked before the next line reads the capacity through it.
  RequireGuest(Call, "DataSize", DataSize, GuestAccess::kWrite);
  // The whole capacity the driver claims must be writable, however small the variable is: 64 here
  // means 64 bytes, even for a 4-byte value.
  if (DataSize != nullptr) RequireGuest(Call, "Data", Data, *DataSize, GuestAccess::kWrite);
  return Call.Finish(M.variables.Get(VariableName, VendorGuid, Attributes, DataSize, Data));
}

EFI_STATUS EFIAPI GetNextVariableName(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid) {
  SERVICE_ENTRY("GetNextVariableName", EFI_DEVICE_ERROR);
  // VariableName and VendorGuid name the variable before and receive the one after.
  RequireGuest(Call, "VariableNameSize", VariableNameSize, GuestAccess::kWrite);
  if (VariableNameSize != nullptr) {
    RequireGuest(Call, "VariableName", VariableName, *VariableNameSize, GuestAccess::kWrite);
  }
  // A second check of the same buffer: the one above covers writing the next name into it, this
  // one reading the previous name up to its terminator.
  RequireGuestString(Call, "VariableName", VariableName);
  RequireGuest(Call, "VendorGuid", VendorGuid, GuestAccess::kWrite);
  return Call.Finish(M.variables.GetNextName(VariableNameSize, VariableName, VendorGuid));
}

EFI_STATUS EFIAPI SetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                              VOID *Data) {
  SERVICE_ENTRY("SetVariable", EFI_DEVICE_ERROR);
  RequireGuestString(Call, "VariableName", VariableName);
  RequireGuest(Call, "VendorGuid", VendorGuid, GuestAccess::kRead);
  // Data is an input here, so read access to DataSize bytes is enough; a null Data goes on to the
  // store unchecked.
  RequireGuest(Call, "Data", Data, DataSize, GuestAccess::kRead);
  return Call.Finish(M.variables.Set(VariableName, VendorGuid, Attributes, DataSize, Data));
}

EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *HighCount) {
  SERVICE_ENTRY("GetNextHighMonotonicCount", EFI_DEVICE_ERROR);
  RequireGuest(Call, "HighCount", HighCount, GuestAccess::kWrite);
  // Refused before the count moves, so a bad call uses up no value.
  if (HighCount == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  // Adds one to the upper half and keeps the lower: from 0 the count becomes 0x100000000 and
  // HighCount receives 1.
  M.monotonicCount += 1ull << 32;
  *HighCount = UINT32(M.monotonicCount >> 32);
  return Call.Finish(EFI_SUCCESS);
}

// A driver that resets the platform stops the boot there.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE, EFI_STATUS, UINTN, VOID *) {
  // There is no SERVICE_ENTRY here, so a reset is not counted by the fault plan, traced as a
  // service or checked against a TPL.
  ServiceContext &M = ServiceContext::Current();
  M.AddFault("reset", M.ImageAt(SERVICE_CALLER()), "a driver reset the platform during the boot");
  // The service has no status to return; the exception unwinds out of the driver, so the fault has
  // to be recorded first.
  throw MachineHalted{};
}

EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) {
  SERVICE_ENTRY("UpdateCapsule", EFI_UNSUPPORTED);
  return Unmodelled(Call, "UpdateCapsule");
}

EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  SERVICE_ENTRY("QueryCapsuleCapabilities", EFI_UNSUPPORTED);
  return Unmodelled(Call, "QueryCapsuleCapabilities");
}

// The store has no size of its own to report.
EFI_STATUS EFIAPI QueryVariableInfo(UINT32, UINT64 *, UINT64 *, UINT64 *) {
  SERVICE_ENTRY("QueryVariableInfo", EFI_UNSUPPORTED);
  return Unmodelled(Call, "QueryVariableInfo");
}

}  // namespace

void FillRuntimeServices(EFI_RUNTIME_SERVICES &t) {
  t.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  // Major version in the upper half, minor in the lower: 0x20064, which is UEFI 2.10.
  t.Hdr.Revision = (2 << 16) | 100;
  t.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  t.GetTime = GetTime;
  t.SetTime = SetTime;
  t.GetWakeupTime = GetWakeupTime;
  t.SetWakeupTime = SetWakeupTime;
  t.SetVirtualAddressMap = SetVirtualAddressMap;
  t.ConvertPointer = ConvertPointer;
  t.GetVariable = GetVariable;
  t.GetNextVariableName = GetNextVariableName;
  t.SetVariable = SetVariable;
  t.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  t.ResetSystem = ResetSystem;
  t.UpdateCapsule = UpdateCapsule;
  t.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  t.QueryVariableInfo = QueryVariableInfo;
  // Comes last so that it receives the table with its entries filled in.
  RecordServiceTable(t);
}

}  // namespace boardsim
