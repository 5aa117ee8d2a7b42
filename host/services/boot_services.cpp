// The boot-services table the firmware calls. Each member passes the service gate, then does
// the real work in the machine's handle database, event service or pool.
#include <cstdarg>
#include <cstring>

#include <uefi/protocols/device_path.h>

#include "../core/service_functions.h"
#include "../core/efi_guid.h"
#include "device_path_size.h"
#include "service_call.h"

namespace boardsim {
namespace {

// This call returns a level and not a status, so it has no way to refuse. A level below the
// current one is recorded as a fault against the calling image, and the request still goes to the
// event service.
EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl) {
  ServiceContext &M = ServiceContext::Current();
  if (NewTpl < M.events.current()) {
    M.AddFault("tpl", M.ImageAt(SERVICE_CALLER()), "RaiseTPL to a level below the current one");
  }
  return M.events.Raise(NewTpl);
}

// The mirror of RaiseTPL: only a level above the current one is a fault, an equal one is not, and
// the restore is carried out in either case.
VOID EFIAPI RestoreTPL(EFI_TPL OldTpl) {
  ServiceContext &M = ServiceContext::Current();
  if (OldTpl > M.events.current()) {
    M.AddFault("tpl", M.ImageAt(SERVICE_CALLER()), "RestoreTPL to a level above the current one");
  }
  M.events.Restore(OldTpl);
}

// The memory types AllocatePool and AllocatePages hand out, as the DXE core refuses the others:
// the types UEFI defines, and the OEM and OS ranges.
bool RefusedType(EFI_MEMORY_TYPE type) {
  // Values from EfiMaxMemoryType up to 0x6FFFFFFF are refused, while 0x70000000 and above pass.
  // The three types named singly lie below EfiMaxMemoryType, so the range test would let them
  // through.
  return (type >= EfiMaxMemoryType && uint32_t(type) < 0x70000000u) || type == EfiConventionalMemory ||
         type == EfiPersistentMemory || type == EfiUnacceptedMemoryType;
}

// Pages from guest memory's pages area, wherever it has room: a request for a fixed address
// (AllocateAddress) finds that address taken, and one below a maximum gets pages only when the
// area lies below it.
EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS *Memory) {
  SERVICE_ENTRY("AllocatePages", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "Memory", Memory, GuestAccess::kWrite);
  if (Memory == nullptr || Type >= MaxAllocateType || RefusedType(MemoryType)) return Call.Finish(EFI_INVALID_PARAMETER);
  // The page count is compared with a quotient, so the products Pages * Pool::kPage further down
  // cannot overflow. Zero pages get the same answer as too many.
  if (Pages == 0 || Pages > Pool::kMaxBlock / Pool::kPage) return Call.Finish(EFI_OUT_OF_RESOURCES);
  if (Type == AllocateAddress) return Call.Finish(EFI_NOT_FOUND);
  void *pages = M.pages.Allocate(Pages * Pool::kPage, Call.caller, MemoryType, Call.returnAddress);
  if (pages == nullptr) return Call.Finish(EFI_OUT_OF_RESOURCES);
  // The address is known only after the allocation, so pages that do not fit go back before the
  // call is refused. The last byte is what counts: with pages of 0x1000 bytes, two pages at
  // 0x10000 end at 0x11FFF, so a maximum of 0x11FFF accepts them and 0x11FFE does not.
  if (Type == AllocateMaxAddress && reinterpret_cast<uintptr_t>(pages) + Pages * Pool::kPage - 1 > *Memory) {
    M.pages.Free(pages, Call.caller, Call.returnAddress);
    return Call.Finish(EFI_NOT_FOUND);
  }
  *Memory = reinterpret_cast<uintptr_t>(pages);
  M.trace.Pool(true, Call.caller, uintptr_t(*Memory), Pages * Pool::kPage);
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  SERVICE_ENTRY("FreePages", EFI_NOT_FOUND);
  auto *at = reinterpret_cast<void *>(uintptr_t(Memory));
  // Looked up before the free because the size check needs it, and read again afterwards for the
  // id and size. The record must therefore outlive the free, and Find must still return blocks
  // already freed, or a second free would be reported as bad-free.
  const PoolBlock *block = M.pages.Find(at);
  // The size must match the whole allocation: giving back one page of a four-page block is a fault
  // and frees nothing.
  if (block == nullptr || block->size != Pages * Pool::kPage) {
    M.AddFault("bad-free", Call.caller, "FreePages of memory AllocatePages never handed out in that size");
    return Call.Finish(EFI_NOT_FOUND);
  }
  if (M.pages.Free(at, Call.caller, Call.returnAddress) == Pool::FreeResult::AlreadyFreed) {
    M.AddFault("double-free", Call.caller, "pages #" + std::to_string(block->id) + " freed twice");
    return Call.Finish(EFI_NOT_FOUND);
  }
  M.trace.Pool(false, Call.caller, uintptr_t(Memory), block->size);
  return Call.Finish(EFI_SUCCESS);
}

// Reads none of its arguments and takes its status from Unmodelled. The other members below with
// unnamed parameters that go straight to Unmodelled work the same way; they fill their slot in the
// table and make the use visible by name.
EFI_STATUS EFIAPI GetMemoryMap(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  SERVICE_ENTRY("GetMemoryMap", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "GetMemoryMap");
}

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  SERVICE_ENTRY("AllocatePool", EFI_OUT_OF_RESOURCES);
  bool typeRefused = RefusedType(PoolType);
  // The null test comes before RequireGuest here, so a null Buffer is answered with a plain
  // EFI_INVALID_PARAMETER.
  if (Buffer == nullptr || typeRefused) return Call.Finish(EFI_INVALID_PARAMETER);
  RequireGuest(Call, "Buffer", Buffer, GuestAccess::kWrite);
  *Buffer = M.pool.Allocate(Size, Call.caller, PoolType, Call.returnAddress);
  // By now *Buffer has been overwritten with null, so after a failure the caller's earlier value
  // is gone.
  if (*Buffer == nullptr) return Call.Finish(EFI_OUT_OF_RESOURCES);
  M.trace.Pool(true, Call.caller, reinterpret_cast<uintptr_t>(*Buffer), Size);
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
  SERVICE_ENTRY("FreePool", EFI_INVALID_PARAMETER);
  // Fetched before the free for the size and id used below. An address the pool does not know may
  // give no block, so the Unknown case must not read it.
  const PoolBlock *block = M.pool.Find(Buffer);
  switch (M.pool.Free(Buffer, Call.caller, Call.returnAddress)) {
  case Pool::FreeResult::Freed:
    M.trace.Pool(false, Call.caller, reinterpret_cast<uintptr_t>(Buffer), block->size);
    return Call.Finish(EFI_SUCCESS);
  case Pool::FreeResult::AlreadyFreed:
    M.AddFault("double-free", Call.caller,
               "pool block #" + std::to_string(block->id) + " of " + std::to_string(block->size) + " bytes freed twice");
    return Call.Finish(EFI_INVALID_PARAMETER);
  // Shares its branch with default, so a result added to FreeResult later would be reported as a
  // bad free until it gets its own case.
  case Pool::FreeResult::Unknown:
  default:
    M.AddFault("bad-free", Call.caller, "FreePool of an address the pool never handed out");
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
}

EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                              EFI_EVENT *Event) {
  SERVICE_ENTRY("CreateEvent", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "Event", Event, GuestAccess::kWrite);
  // Same path as CreateEventEx, with nullptr for the event group. Type, level and notify function
  // are judged by the event service, not here.
  return Call.Finish(M.events.Create(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Call.caller, Event));
}

EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  SERVICE_ENTRY("CreateEventEx", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "EventGroup", EventGroup, GuestAccess::kRead);
  RequireGuest(Call, "Event", Event, GuestAccess::kWrite);
  // The event service takes one plain context pointer for both create calls, hence the cast; this
  // member does not write through it.
  return Call.Finish(M.events.Create(Type, NotifyTpl, NotifyFunction, const_cast<VOID *>(NotifyContext), EventGroup,
                                     Call.caller, Event));
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT, EFI_TIMER_DELAY, UINT64) {
  SERVICE_ENTRY("SetTimer", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "SetTimer");
}

EFI_STATUS EFIAPI WaitForEvent(UINTN, EFI_EVENT *, UINTN *) {
  SERVICE_ENTRY("WaitForEvent", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "WaitForEvent");
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event) {
  SERVICE_ENTRY("SignalEvent", EFI_INVALID_PARAMETER);
  // The three pointers handed to ReportStale are a handle, an event and a notify registration, in
  // that order. Each service passes what it was given and nullptr for the others. The check comes
  // before the event service is asked to act on the event.
  ReportStale(Call, "SignalEvent", nullptr, Event, nullptr);
  return Call.Finish(M.events.Signal(Event));
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  SERVICE_ENTRY("CloseEvent", EFI_INVALID_PARAMETER);
  ReportStale(Call, "CloseEvent", nullptr, Event, nullptr);
  EFI_STATUS status = M.events.Close(Event);
  // The handle database holds events through RegisterProtocolNotify, so it has to drop one that is
  // closed, or a later install could still refer to it. A close that failed leaves the
  // registrations as they are.
  if (!EFI_ERROR(status)) M.handles.ForgetEvent(Event);
  return Call.Finish(status);
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) {
  SERVICE_ENTRY("CheckEvent", EFI_INVALID_PARAMETER);
  ReportStale(Call, "CheckEvent", nullptr, Event, nullptr);
  return Call.Finish(M.events.Check(Event));
}

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType,
                                           VOID *Interface) {
  SERVICE_ENTRY("InstallProtocolInterface", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "Handle", Handle, GuestAccess::kWrite);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  // Handle is read and written: by the UEFI rules a null *Handle asks for a new handle. That is
  // why the pointer itself is put to RequireGuest before *Handle is read here.
  ReportStale(Call, "InstallProtocolInterface", Handle != nullptr ? *Handle : nullptr, nullptr, nullptr);
  // Protocol is tested because the next line dereferences it. What else can be wrong with the
  // request is decided by the handle database.
  if (Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.Install(Handle, *Protocol, Interface));
}

EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *OldInterface,
                                             VOID *NewInterface) {
  SERVICE_ENTRY("ReinstallProtocolInterface", EFI_ACCESS_DENIED);
  ReportStale(Call, "ReinstallProtocolInterface", Handle, nullptr, nullptr);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  // Only the pointer dereferenced below is tested here; whether the handle carries OldInterface is
  // for the handle database to say, and its status is returned unchanged.
  if (Protocol == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.Reinstall(Handle, *Protocol, OldInterface, NewInterface));
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface) {
  SERVICE_ENTRY("UninstallProtocolInterface", EFI_ACCESS_DENIED);
  ReportStale(Call, "UninstallProtocolInterface", Handle, nullptr, nullptr);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  if (Protocol == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.Uninstall(Handle, *Protocol, Interface));
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  SERVICE_ENTRY("HandleProtocol", EFI_UNSUPPORTED);
  ReportStale(Call, "HandleProtocol", Handle, nullptr, nullptr);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  RequireGuest(Call, "Interface", Interface, GuestAccess::kWrite);
  // A null Protocol must stop here, since it is passed on by reference. Handle and Interface go to
  // the database as they came.
  if (Protocol == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.HandleProtocol(Handle, *Protocol, Interface));
}

EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  SERVICE_ENTRY("RegisterProtocolNotify", EFI_OUT_OF_RESOURCES);
  ReportStale(Call, "RegisterProtocolNotify", nullptr, Event, nullptr);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  RequireGuest(Call, "Registration", Registration, GuestAccess::kWrite);
  // The event must be one the event service knows, because the handle database keeps it for later
  // notifications. This is checked before anything is registered.
  if (Protocol == nullptr || M.events.Find(Event) == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.RegisterNotify(*Protocol, Event, Registration));
}

EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                               UINTN *BufferSize, EFI_HANDLE *Buffer) {
  SERVICE_ENTRY("LocateHandle", EFI_NOT_FOUND);
  // SearchKey is a registration only in a search by ByRegisterNotify; in other searches it must
  // not be judged as one.
  ReportStale(Call, "LocateHandle", nullptr, nullptr, SearchType == ByRegisterNotify ? SearchKey : nullptr);
  // The protocol is read for a search by protocol only; the others ignore it.
  if (SearchType == ByProtocol) RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  RequireGuest(Call, "BufferSize", BufferSize, GuestAccess::kWrite);
  // Has to come before the next check, which reads *BufferSize to learn how many bytes of Buffer
  // to cover.
  if (BufferSize == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  RequireGuest(Call, "Buffer", Buffer, *BufferSize, GuestAccess::kWrite);
  std::vector<EFI_HANDLE> found;
  EFI_STATUS status = M.handles.Locate(SearchType, Protocol, SearchKey, found);
  if (EFI_ERROR(status)) return Call.Finish(status);
  // With 8-byte handles, three matches need 24 bytes. A caller that offers 16 finds 24 in
  // *BufferSize, gets EFI_BUFFER_TOO_SMALL, and its buffer is not touched.
  size_t needed = found.size() * sizeof(EFI_HANDLE);
  if (*BufferSize < needed) {
    *BufferSize = needed;
    return Call.Finish(EFI_BUFFER_TOO_SMALL);
  }
  // Tested only after the size, so the usual first call with size 0 and no buffer learns the size
  // it needs instead of being refused.
  if (Buffer == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  std::memcpy(Buffer, found.data(), needed);
  *BufferSize = needed;
  // Moves the registration on only once the handles have been delivered. Doing it earlier would
  // make the retry after EFI_BUFFER_TOO_SMALL miss the handle it came for.
  if (SearchType == ByRegisterNotify) M.handles.Advance(SearchKey);
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *) {
  SERVICE_ENTRY("LocateDevicePath", EFI_NOT_FOUND);
  return Unmodelled(Call, "LocateDevicePath");
}

EFI_STATUS EFIAPI InstallConfigurationTable(EFI_GUID *Guid, VOID *Table) {
  SERVICE_ENTRY("InstallConfigurationTable", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "Guid", Guid, GuestAccess::kRead);
  if (Guid == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  auto &tables = M.configurationTables;
  // Tables are identified by the GUID's value and not by its address, so a caller may pass its own
  // copy of the GUID.
  auto it = std::find_if(tables.begin(), tables.end(), [&](const auto &t) { return SameGuid(t.VendorGuid, *Guid); });
  // A null Table means removal, and removing what is not there is EFI_NOT_FOUND. Otherwise an
  // entry with the same GUID gets the new pointer in place, and only a new GUID takes up another
  // entry, which Add may refuse.
  if (Table == nullptr) {
    if (it == tables.end()) return Call.Finish(EFI_NOT_FOUND);
    tables.Remove(it);
  } else if (it != tables.end()) {
    it->VendorTable = Table;
  } else if (!tables.Add({*Guid, Table})) {
    return Call.Finish(EFI_OUT_OF_RESOURCES);
  }
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI LoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) {
  SERVICE_ENTRY("LoadImage", EFI_LOAD_ERROR);
  return Unmodelled(Call, "LoadImage");
}

EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN *, CHAR16 **) {
  SERVICE_ENTRY("StartImage", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "StartImage");
}

EFI_STATUS EFIAPI Exit(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) {
  SERVICE_ENTRY("Exit", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "Exit");
}

EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) {
  SERVICE_ENTRY("UnloadImage", EFI_INVALID_PARAMETER);
  ReportStale(Call, "UnloadImage", ImageHandle, nullptr, nullptr);
  return Call.Finish(M.UnloadImage(ImageHandle));
}

EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE, UINTN) {
  SERVICE_ENTRY("ExitBootServices", EFI_INVALID_PARAMETER);
  return Unmodelled(Call, "ExitBootServices");
}

// The counter is raised before it is handed out: a stored 5 gives the caller 6 and leaves 6
// stored. A null Count is refused before the counter moves, so it uses up no number.
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count) {
  SERVICE_ENTRY("GetNextMonotonicCount", EFI_DEVICE_ERROR);
  RequireGuest(Call, "Count", Count, GuestAccess::kWrite);
  if (Count == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  *Count = ++M.monotonicCount;
  return Call.Finish(EFI_SUCCESS);
}

// Time does not pass in the emulator; a stall returns at once.
EFI_STATUS EFIAPI Stall(UINTN) {
  SERVICE_ENTRY("Stall", EFI_DEVICE_ERROR);
  return Call.Finish(EFI_SUCCESS);
}

// Accepts any timeout and arms nothing, so a driver that sets or disables the watchdog simply goes
// on.
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN, UINT64, UINTN, CHAR16 *) {
  SERVICE_ENTRY("SetWatchdogTimer", EFI_DEVICE_ERROR);
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI ConnectController(EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  SERVICE_ENTRY("ConnectController", EFI_NOT_FOUND);
  return Unmodelled(Call, "ConnectController");
}

EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) {
  SERVICE_ENTRY("DisconnectController", EFI_DEVICE_ERROR);
  return Unmodelled(Call, "DisconnectController");
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE, EFI_HANDLE,
                               UINT32 Attributes) {
  SERVICE_ENTRY("OpenProtocol", EFI_UNSUPPORTED);
  ReportStale(Call, "OpenProtocol", Handle, nullptr, nullptr);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  // A test of the protocol ignores Interface.
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) RequireGuest(Call, "Interface", Interface, GuestAccess::kWrite);
  if (Protocol == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  // A test only asks whether the protocol is there, so it is answered before Interface is used and
  // leaves it unwritten.
  if (Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return Call.Finish(M.handles.FindProtocol(Handle, *Protocol) ? EFI_SUCCESS : EFI_UNSUPPORTED);
  }
  // Attributes are compared whole and not bit by bit, so a combination such as BY_DRIVER with
  // EXCLUSIVE also ends as unmodelled. The two accepted values share the lookup of HandleProtocol,
  // and the agent and controller handles are not looked at.
  if (Attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL && Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) {
    return Unmodelled(Call, "OpenProtocol by driver or child");
  }
  return Call.Finish(M.handles.HandleProtocol(Handle, *Protocol, Interface));
}

// Open records (agent, controller, attributes) are not kept, so a close cannot be answered as
// the DXE core would.
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE, EFI_GUID *, EFI_HANDLE, EFI_HANDLE) {
  SERVICE_ENTRY("CloseProtocol", EFI_NOT_FOUND);
  return Unmodelled(Call, "CloseProtocol");
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE, EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **, UINTN *) {
  SERVICE_ENTRY("OpenProtocolInformation", EFI_NOT_FOUND);
  return Unmodelled(Call, "OpenProtocolInformation");
}

// Hands the firmware a pool buffer it must free, owned by the calling image.
template <typename T> T *PoolCopy(ServiceCall &call, const std::vector<T> &items) {
  // Only the array is copied, byte by byte, so T must be trivially copyable; the callers here pass
  // vectors of pointers. What those point to stays where it is and does not belong to the block
  // the firmware frees.
  size_t size = items.size() * sizeof(T);
  auto *buffer = static_cast<T *>(call.context.pool.Allocate(size, call.caller, EfiBootServicesData, call.returnAddress));
  // Null is the only sign of failure, and both callers turn it into EFI_OUT_OF_RESOURCES.
  if (buffer == nullptr) return nullptr;
  call.context.trace.Pool(true, call.caller, reinterpret_cast<uintptr_t>(buffer), size);
  std::memcpy(buffer, items.data(), size);
  return buffer;
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer, UINTN *ProtocolBufferCount) {
  SERVICE_ENTRY("ProtocolsPerHandle", EFI_OUT_OF_RESOURCES);
  ReportStale(Call, "ProtocolsPerHandle", Handle, nullptr, nullptr);
  RequireGuest(Call, "ProtocolBuffer", ProtocolBuffer, GuestAccess::kWrite);
  RequireGuest(Call, "ProtocolBufferCount", ProtocolBufferCount, GuestAccess::kWrite);
  if (ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  std::vector<const EFI_GUID *> guids;
  EFI_STATUS status = M.handles.ProtocolsPerHandle(Handle, guids);
  if (EFI_ERROR(status)) return Call.Finish(status);
  std::vector<EFI_GUID *> mutableGuids;
  // The database gives its GUIDs as const host objects; the array takes the addresses that
  // GuestGuid returns for them. The firmware frees the array, not the GUIDs.
  for (auto *guid : guids) mutableGuids.push_back(const_cast<EFI_GUID *>(M.GuestGuid(*guid)));
  *ProtocolBuffer = PoolCopy(Call, mutableGuids);
  // The count is written only after this test, so a failed allocation does not announce entries
  // that do not exist.
  if (*ProtocolBuffer == nullptr) return Call.Finish(EFI_OUT_OF_RESOURCES);
  *ProtocolBufferCount = mutableGuids.size();
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                     UINTN *NoHandles, EFI_HANDLE **Buffer) {
  SERVICE_ENTRY("LocateHandleBuffer", EFI_NOT_FOUND);
  ReportStale(Call, "LocateHandleBuffer", nullptr, nullptr, SearchType == ByRegisterNotify ? SearchKey : nullptr);
  if (SearchType == ByProtocol) RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  RequireGuest(Call, "NoHandles", NoHandles, GuestAccess::kWrite);
  RequireGuest(Call, "Buffer", Buffer, GuestAccess::kWrite);
  if (NoHandles == nullptr || Buffer == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  *NoHandles = 0;
  *Buffer = nullptr;
  // Both outputs were cleared above, so a search that fails from here on leaves the caller with 0
  // handles and a null buffer.
  std::vector<EFI_HANDLE> found;
  EFI_STATUS status = M.handles.Locate(SearchType, Protocol, SearchKey, found);
  if (EFI_ERROR(status)) return Call.Finish(status);
  *Buffer = PoolCopy(Call, found);
  // *NoHandles is still 0 at this point and stays so when the copy cannot be allocated.
  if (*Buffer == nullptr) return Call.Finish(EFI_OUT_OF_RESOURCES);
  *NoHandles = found.size();
  // As in LocateHandle, the registration moves on only after the copy succeeded, so a call that
  // ran out of memory can be repeated for the same handle.
  if (SearchType == ByRegisterNotify) M.handles.Advance(SearchKey);
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  SERVICE_ENTRY("LocateProtocol", EFI_NOT_FOUND);
  // This service has no search type, so Registration is passed on as it came; a null one asks for
  // a search by protocol alone.
  ReportStale(Call, "LocateProtocol", nullptr, nullptr, Registration);
  RequireGuest(Call, "Protocol", Protocol, GuestAccess::kRead);
  RequireGuest(Call, "Interface", Interface, GuestAccess::kWrite);
  if (Protocol == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  return Call.Finish(M.handles.LocateProtocol(*Protocol, Registration, Interface));
}

// One entry of a variable argument list. Both pointers are kept as passed, so the list can be
// checked, installed and rolled back by index after va_end.
struct ProtocolPair {
  EFI_GUID *guid;
  VOID *interface;
};

// Reads (GUID, interface) pairs up to a NULL GUID. From a shipped image no more arguments are
// read than the machine passes: a longer list is refused rather than read from the emulator's
// own stack.
bool ProtocolPairs(ServiceCall &call, va_list args, std::vector<ProtocolPair> &pairs) {
  // One of the arguments the machine passes is Handle, which leaves one less for the list. A
  // caller that is not a shipped image has no such limit, and its list ends only at the NULL GUID.
  size_t slots = call.context.guestCaller != nullptr ? kGuestCallArguments - 1 : SIZE_MAX;
  for (size_t read = 0; read < slots; read += 2) {
    auto *guid = va_arg(args, EFI_GUID *);
    if (guid == nullptr) return true;
    // A GUID was read but its interface would lie beyond the last argument. If kGuestCallArguments
    // were 10, there would be 9 slots: four pairs fill 8, and the ninth can only be the closing
    // NULL. A fifth GUID there ends the loop, matching the (10 - 2) / 2 = 4 of the message.
    if (read + 1 == slots) break;
    pairs.push_back({guid, va_arg(args, VOID *)});
  }
  call.context.AddFault("unmodelled-service", call.caller,
                        std::string(call.name) + " with more than " + std::to_string((kGuestCallArguments - 2) / 2) +
                            " protocol pairs is not modelled by the emulator");
  // The pairs may be partly filled by now; both callers answer EFI_UNSUPPORTED and use none of
  // them.
  return false;
}

// Every GUID of the list, in its order, before any is read.
void RequireGuids(ServiceCall &call, const std::vector<ProtocolPair> &pairs) {
  for (size_t i = 0; i < pairs.size(); i++) {
    // Counted from one, so the first pair is named "protocol GUID 1".
    std::string argument = "protocol GUID " + std::to_string(i + 1);
    RequireGuest(call, argument.c_str(), pairs[i].guid, GuestAccess::kRead);
  }
}

// A handle other than `handle` that carries exactly this device path of SIZE bytes. Paths that
// drivers installed are walked only as far as they may still be read.
bool DevicePathOnAnotherHandle(ServiceContext &m, EFI_HANDLE handle, const void *path, size_t size) {
  EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  for (const auto &record : m.handles.handles()) {
    // Records of handles no longer live stay in the list and are passed over. A record's address
    // is its handle value, so this also skips the handle being installed on; with a null handle no
    // live record is skipped.
    if (!record->live || record.get() == handle) continue;
    ProtocolEntry *other = m.handles.FindProtocol(record.get(), devicePathGuid);
    if (other == nullptr || other->interface == nullptr) continue;
    // The reach bounds the walk, so a path without an end node is not followed past its memory.
    DevicePathExtent extent = DevicePathSize(other->interface, m.GuestReach(other->interface, false));
    // Size 0 matches nothing. Equal sizes are required before memcmp, so it reads neither path
    // beyond its measured length.
    if (size != 0 && extent.size == size && std::memcmp(other->interface, path, size) == 0) return true;
  }
  return false;
}

// As the DXE core does it: a device path already on another handle refuses the list; then each
// pair is installed in turn and a failure takes out what the call installed; notifications
// wait at TPL_NOTIFY until the whole list is done.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  SERVICE_ENTRY("InstallMultipleProtocolInterfaces", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "Handle", Handle, GuestAccess::kWrite);
  ReportStale(Call, "InstallMultipleProtocolInterfaces", Handle != nullptr ? *Handle : nullptr, nullptr, nullptr);
  if (Handle == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  va_list args;
  va_start(args, Handle);
  std::vector<ProtocolPair> pairs;
  // The whole list is collected before a pair is acted on, so a list that is too long changes
  // nothing. va_end runs ahead of the early return.
  bool read = ProtocolPairs(Call, args, pairs);
  va_end(args);
  if (!read) return Call.Finish(EFI_UNSUPPORTED);
  RequireGuids(Call, pairs);
  EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  // All device paths are checked before the first install, so EFI_ALREADY_STARTED needs no
  // rollback. Pairs with another GUID or a null interface are skipped.
  for (size_t i = 0; i < pairs.size(); i++) {
    if (!SameGuid(*pairs[i].guid, devicePathGuid) || pairs[i].interface == nullptr) continue;
    std::string argument = "protocol interface " + std::to_string(i + 1);
    size_t size = RequireGuestDevicePath(Call, argument.c_str(), pairs[i].interface);
    // *Handle may be null for a handle yet to be made; the path then counts as taken if any live
    // handle carries it.
    if (DevicePathOnAnotherHandle(M, *Handle, pairs[i].interface, size)) return Call.Finish(EFI_ALREADY_STARTED);
  }
  // From here each way out must pass the Restore below, which is why a failed install breaks out
  // of the loop and does not return.
  EFI_TPL old = M.events.Raise(TPL_NOTIFY);
  // The installs work on a copy. When it starts as null, the first install fills in the new handle
  // and the later pairs join it; the caller's *Handle is written only once every pair is in.
  EFI_HANDLE handle = *Handle;
  EFI_STATUS status = EFI_SUCCESS;
  size_t installed = 0;
  // Declared outside the loop because its final value is needed: on failure it is both the index
  // of the pair that failed and the number of pairs to take out.
  for (; installed < pairs.size(); installed++) {
    status = M.handles.Install(&handle, *pairs[installed].guid, pairs[installed].interface);
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    // Runs backwards over the installed pairs only. A failure at index 2 removes 1 and then 0; at
    // index 0 the test fails at once and nothing is removed. The decrement happens after the
    // comparison, so the unsigned j never indexes below 0. The results are not looked at: the
    // caller gets the status of the install that failed.
    for (size_t j = installed; j-- > 0;) M.handles.Uninstall(handle, *pairs[j].guid, pairs[j].interface);
  } else {
    *Handle = handle;
  }
  M.events.Restore(old);
  return Call.Finish(status);
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  SERVICE_ENTRY("UninstallMultipleProtocolInterfaces", EFI_INVALID_PARAMETER);
  // Handle is passed by value here, so it can be checked without a prior look at a pointer.
  ReportStale(Call, "UninstallMultipleProtocolInterfaces", Handle, nullptr, nullptr);
  va_list args;
  va_start(args, Handle);
  std::vector<ProtocolPair> pairs;
  bool read = ProtocolPairs(Call, args, pairs);
  va_end(args);
  if (!read) return Call.Finish(EFI_UNSUPPORTED);
  RequireGuids(Call, pairs);
  // All or nothing: if one interface is not there, the ones already removed go back.
  for (size_t i = 0; i < pairs.size(); i++) {
    // Pair i was not removed, so the inner loop stops short of it: a failure at index 2 puts back
    // 0 and then 1. The caller gets EFI_INVALID_PARAMETER whatever status Uninstall gave.
    if (EFI_ERROR(M.handles.Uninstall(Handle, *pairs[i].guid, pairs[i].interface))) {
      // &Handle is this function's own parameter, so nothing the install writes there reaches the
      // caller.
      for (size_t j = 0; j < i; j++) M.handles.Install(&Handle, *pairs[j].guid, pairs[j].interface);
      return Call.Finish(EFI_INVALID_PARAMETER);
    }
  }
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI CalculateCrc32(VOID *Data, UINTN DataSize, UINT32 *Crc32) {
  SERVICE_ENTRY("CalculateCrc32", EFI_INVALID_PARAMETER);
  RequireGuest(Call, "Data", Data, DataSize, GuestAccess::kRead);
  RequireGuest(Call, "Crc32", Crc32, GuestAccess::kWrite);
  if (Data == nullptr || Crc32 == nullptr || DataSize == 0) return Call.Finish(EFI_INVALID_PARAMETER);
  // The standard CRC-32: it starts with all bits set, takes each byte from its lowest bit, and is
  // inverted at the end.
  uint32_t crc = 0xFFFFFFFF;
  for (UINTN i = 0; i < DataSize; i++) {
    crc ^= static_cast<const uint8_t *>(Data)[i];
    // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch: 1 becomes 0xEDB88320, while 2 just becomes 1.
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  *Crc32 = ~crc;
  return Call.Finish(EFI_SUCCESS);
}

// Neither can refuse a call: a null pointer is as bad as any other.
VOID EFIAPI CopyMem(VOID *Destination, VOID *Source, UINTN Length) {
  // Returns before the pointers are looked at, so a zero length goes through with any pointers,
  // null included.
  if (Length == 0) return;
  ServiceContext &M = ServiceContext::Current();
  // Taken once, so that both checks name the same caller.
  const void *caller = SERVICE_CALLER();
  RequireGuestBuffer(M, "CopyMem", caller, "Source", Source, Length, GuestAccess::kRead);
  RequireGuestBuffer(M, "CopyMem", caller, "Destination", Destination, Length, GuestAccess::kWrite);
  // UEFI lets the two buffers of CopyMem overlap, which memcpy would not allow.
  std::memmove(Destination, Source, Length);
}

VOID EFIAPI SetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  // As in CopyMem, an empty range is done before Buffer is checked.
  if (Size == 0) return;
  ServiceContext &M = ServiceContext::Current();
  RequireGuestBuffer(M, "SetMem", SERVICE_CALLER(), "Buffer", Buffer, Size, GuestAccess::kWrite);
  std::memset(Buffer, Value, Size);
}

}  // namespace

// Connects the members above to the table the firmware calls through. Slots are assigned by name,
// so their order here does not matter, but a service added above is reachable only once it is
// assigned here.
void FillBootServices(EFI_BOOT_SERVICES &t) {
  t.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  // UEFI keeps the major version in the upper 16 bits and the minor in the lower, so this is
  // 0x00020064, for UEFI 2.10.
  t.Hdr.Revision = (2 << 16) | 100;
  t.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  t.RaiseTPL = RaiseTPL;
  t.RestoreTPL = RestoreTPL;
  t.AllocatePages = AllocatePages;
  t.FreePages = FreePages;
  t.GetMemoryMap = GetMemoryMap;
  t.AllocatePool = AllocatePool;
  t.FreePool = FreePool;
  t.CreateEvent = CreateEvent;
  t.SetTimer = SetTimer;
  t.WaitForEvent = WaitForEvent;
  t.SignalEvent = SignalEvent;
  t.CloseEvent = CloseEvent;
  t.CheckEvent = CheckEvent;
  t.InstallProtocolInterface = InstallProtocolInterface;
  t.ReinstallProtocolInterface = ReinstallProtocolInterface;
  t.UninstallProtocolInterface = UninstallProtocolInterface;
  t.HandleProtocol = HandleProtocol;
  t.RegisterProtocolNotify = RegisterProtocolNotify;
  t.LocateHandle = LocateHandle;
  t.LocateDevicePath = LocateDevicePath;
  t.InstallConfigurationTable = InstallConfigurationTable;
  t.LoadImage = LoadImage;
  t.StartImage = StartImage;
  t.Exit = Exit;
  t.UnloadImage = UnloadImage;
  t.ExitBootServices = ExitBootServices;
  t.GetNextMonotonicCount = GetNextMonotonicCount;
  t.Stall = Stall;
  t.SetWatchdogTimer = SetWatchdogTimer;
  t.ConnectController = ConnectController;
  t.DisconnectController = DisconnectController;
  t.OpenProtocol = OpenProtocol;
  t.CloseProtocol = CloseProtocol;
  t.OpenProtocolInformation = OpenProtocolInformation;
  t.ProtocolsPerHandle = ProtocolsPerHandle;
  t.LocateHandleBuffer = LocateHandleBuffer;
  t.LocateProtocol = LocateProtocol;
  t.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  t.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  t.CalculateCrc32 = CalculateCrc32;
  t.CopyMem = CopyMem;
  t.SetMem = SetMem;
  t.CreateEventEx = CreateEventEx;
  // Stays after the last assignment, so the table is passed on with the slots above already
  // filled.
  RecordServiceTable(t);
}

}  // namespace boardsim
