// PCD_PROTOCOL over the machine's PCD database. Token-space (Ex) members and callbacks are
// not used by this platform's drivers and are reported when called.
#include "../core/service_functions.h"
#include "../services/service_call.h"
#include "platform.h"

namespace boardsim {
namespace {

// Reads cannot report failure; an injected failure reads as 0.
template <typename T> T Get(const ServiceKey &key, UINTN token, unsigned width, const void *caller) {
  // The caller address comes in as a parameter because it is taken in the table function that the
  // driver calls, one level above this helper.
  ServiceCall call(key, caller);
  if (call.injected) {
    // The status goes to Finish alone, since the return type has no room for it.
    call.Finish(EFI_DEVICE_ERROR);
    return T(0);
  }
  // The database returns the whole value even after a width mismatch, and the cast cuts it down:
  // an entry holding 0x0102 read through Get8 gives 0x02. An unknown token gives 0 and still
  // finishes as success, the database having reported it.
  T value = T(Platform::Current().pcd.Get(token, width));
  call.Finish(EFI_SUCCESS);
  return value;
}

EFI_STATUS Set(const ServiceKey &key, UINTN token, unsigned width, uint64_t value, const void *caller) {
  ServiceCall call(key, caller);
  // Checked before the database is touched, so an injected failure leaves the old value in place.
  if (call.injected) return call.Finish(EFI_DEVICE_ERROR);
  return call.Finish(Platform::Current().pcd.Set(token, width, value));
}

// This only files a fault and returns; each stub must still choose its own return value.
void Unmodelled(const char *name, const void *caller) {
  ServiceContext &m = ServiceContext::Current();
  m.AddFault("unmodelled-service", m.ImageAt(caller), std::string("PCD ") + name + " is not modelled by the emulator");
}

VOID EFIAPI SetSku(UINTN) { Unmodelled("SetSku", SERVICE_CALLER()); }
// In these wrappers the number after the token is the width in bytes that the entry is expected to
// have.
UINT8 EFIAPI Get8(UINTN t) { return Get<UINT8>(SERVICE_KEY("Get8"), t, 1, SERVICE_CALLER()); }
UINT16 EFIAPI Get16(UINTN t) { return Get<UINT16>(SERVICE_KEY("Get16"), t, 2, SERVICE_CALLER()); }
UINT32 EFIAPI Get32(UINTN t) { return Get<UINT32>(SERVICE_KEY("Get32"), t, 4, SERVICE_CALLER()); }
UINT64 EFIAPI Get64(UINTN t) { return Get<UINT64>(SERVICE_KEY("Get64"), t, 8, SERVICE_CALLER()); }
VOID *EFIAPI GetPtr(UINTN) {
  Unmodelled("GetPtr", SERVICE_CALLER());
  return nullptr;
}
BOOLEAN EFIAPI GetBool(UINTN t) { return Get<BOOLEAN>(SERVICE_KEY("GetBool"), t, 0, SERVICE_CALLER()); }
UINTN EFIAPI GetSize(UINTN t) {
  PcdEntry *entry = Platform::Current().pcd.Find(t);
  // A boolean has width 0 in the table but is reported as 1 byte, which leaves 0 for unknown
  // tokens. Find looks the token up without raising a misuse fault.
  return entry == nullptr ? 0 : (entry->width == 0 ? 1 : entry->width);
}
// One template serves the token-space reads of each type; T(0) becomes a null pointer when T is
// VOID *.
template <typename T> T EFIAPI GetEx(const EFI_GUID *, UINTN) {
  Unmodelled("Get*Ex", SERVICE_CALLER());
  return T(0);
}
EFI_STATUS EFIAPI Set8(UINTN t, UINT8 v) { return Set(SERVICE_KEY("Set8"), t, 1, v, SERVICE_CALLER()); }
EFI_STATUS EFIAPI Set16(UINTN t, UINT16 v) { return Set(SERVICE_KEY("Set16"), t, 2, v, SERVICE_CALLER()); }
EFI_STATUS EFIAPI Set32(UINTN t, UINT32 v) { return Set(SERVICE_KEY("Set32"), t, 4, v, SERVICE_CALLER()); }
EFI_STATUS EFIAPI Set64(UINTN t, UINT64 v) { return Set(SERVICE_KEY("Set64"), t, 8, v, SERVICE_CALLER()); }
EFI_STATUS EFIAPI SetPtr(UINTN, UINTN *, VOID *) {
  Unmodelled("SetPtr", SERVICE_CALLER());
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetBool(UINTN t, BOOLEAN v) { return Set(SERVICE_KEY("SetBool"), t, 0, v, SERVICE_CALLER()); }
template <typename T> EFI_STATUS EFIAPI SetEx(const EFI_GUID *, UINTN, T) {
  Unmodelled("Set*Ex", SERVICE_CALLER());
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetPtrEx(const EFI_GUID *, UINTN, UINTN *, VOID *) {
  Unmodelled("SetPtrEx", SERVICE_CALLER());
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI Callback(const EFI_GUID *, UINTN, PCD_PROTOCOL_CALLBACK) {
  Unmodelled("CallbackOnSet", SERVICE_CALLER());
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID *, UINTN *) {
  Unmodelled("GetNextToken", SERVICE_CALLER());
  // An error status also ends a caller's loop over tokens at the first call.
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID **) {
  Unmodelled("GetNextTokenSpace", SERVICE_CALLER());
  return EFI_NOT_FOUND;
}

}  // namespace

void FillPcdProtocol(PCD_PROTOCOL &p) {
  p.SetSku = SetSku;
  p.Get8 = Get8;
  p.Get16 = Get16;
  p.Get32 = Get32;
  p.Get64 = Get64;
  p.GetPtr = GetPtr;
  p.GetBool = GetBool;
  p.GetSize = GetSize;
  p.Get8Ex = GetEx<UINT8>;
  p.Get16Ex = GetEx<UINT16>;
  p.Get32Ex = GetEx<UINT32>;
  p.Get64Ex = GetEx<UINT64>;
  p.GetPtrEx = GetEx<VOID *>;
  p.GetBoolEx = GetEx<BOOLEAN>;
  p.GetSizeEx = GetEx<UINTN>;
  p.Set8 = Set8;
  p.Set16 = Set16;
  p.Set32 = Set32;
  p.Set64 = Set64;
  p.SetPtr = SetPtr;
  p.SetBool = SetBool;
  p.Set8Ex = SetEx<UINT8>;
  p.Set16Ex = SetEx<UINT16>;
  p.Set32Ex = SetEx<UINT32>;
  p.Set64Ex = SetEx<UINT64>;
  p.SetPtrEx = SetPtrEx;
  p.SetBoolEx = SetEx<BOOLEAN>;
  p.CallbackOnSet = Callback;
  // Registering and cancelling take the same arguments, so one stub fills both slots.
  p.CancelCallback = Callback;
  p.GetNextToken = GetNextToken;
  p.GetNextTokenSpace = GetNextTokenSpace;
  // Recorded last, when the slots above already hold their functions.
  RecordServiceTable(p);
}

}  // namespace boardsim
