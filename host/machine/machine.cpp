#include "machine.h"

#include <cstdio>

#include "../core/efi_guid.h"
#include "left_behind.h"

namespace boardsim {

namespace {
// Hooks the host images call for hardware access.
Machine &Of(void *context) { return *static_cast<Machine *>(context); }
// One set with the MMIO trace, one without; a machine takes one for its whole boot.
template <bool T> UINT8 HookRead8(void *c, UINT64 a) { return UINT8(Of(c).bus.Read<T>(a, 1)); }
template <bool T> UINT16 HookRead16(void *c, UINT64 a) { return UINT16(Of(c).bus.Read<T>(a, 2)); }
template <bool T> UINT32 HookRead32(void *c, UINT64 a) { return UINT32(Of(c).bus.Read<T>(a, 4)); }
template <bool T> UINT64 HookRead64(void *c, UINT64 a) { return Of(c).bus.Read<T>(a, 8); }
template <bool T> void HookWrite8(void *c, UINT64 a, UINT8 v) { Of(c).bus.Write<T>(a, 1, v); }
template <bool T> void HookWrite16(void *c, UINT64 a, UINT16 v) { Of(c).bus.Write<T>(a, 2, v); }
template <bool T> void HookWrite32(void *c, UINT64 a, UINT32 v) { Of(c).bus.Write<T>(a, 4, v); }
template <bool T> void HookWrite64(void *c, UINT64 a, UINT64 v) { Of(c).bus.Write<T>(a, 8, v); }
[[noreturn]] void HookHalt(void *) { throw MachineHalted{}; }

// An image that leaves memory takes its handle with it: the loaded-image protocol goes, and
// with it the handle unless the image's own code put more on it.
void RemoveImageHandle(HandleDatabase &handles, LoadedImage &image) {
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  handles.Uninstall(image.handle, loadedImageGuid, &image.protocol);
}
// Reproducible boots: the "random" guard value depends only on how many images ran before.
UINT64 HookEntropy(void *c) { return 0x5EED0000ull + Of(c).images.size(); }
}  // namespace

Machine::Machine(const BoardConfig &board_, ImageCache &cache, PersistentState &state_, size_t traceEvents,
                 TraceKinds traceKinds)
    : ServiceContext(board_, state_.variables, traceEvents, traceKinds),
      state(state_),
      console(state_.console),
      bus(trace,
          [this](bool write, unsigned width, uint64_t address) {
            char detail[96];
            std::snprintf(detail, sizeof(detail), "%u-byte %s at 0x%llx that no device answers", width,
                          write ? "write" : "read", static_cast<unsigned long long>(address));
            AddFault("unanswered-mmio", -1, detail);
          }),
      platform(*this, bus, state_.bmc, console),
      cache_(cache) {
  if (trace.kinds().mmio) {
    hooks_ = {this,           HookRead8<true>,  HookRead16<true>,  HookRead32<true>, HookRead64<true>,
              HookWrite8<true>, HookWrite16<true>, HookWrite32<true>, HookWrite64<true>, HookHalt, HookEntropy};
  } else {
    hooks_ = {this,            HookRead8<false>,  HookRead16<false>,  HookRead32<false>, HookRead64<false>,
              HookWrite8<false>, HookWrite16<false>, HookWrite32<false>, HookWrite64<false>, HookHalt, HookEntropy};
  }
}

int16_t Machine::ImageAt(const void *address) const {
  auto at = reinterpret_cast<uintptr_t>(address);
  for (size_t i = 0; i < imageRanges_.size(); i++) {
    if (at >= imageRanges_[i].begin && at < imageRanges_[i].end) return int16_t(i);
  }
  return -1;
}

std::string Machine::ImageName(int16_t index) const {
  return index >= 0 && size_t(index) < images.size() ? images[size_t(index)].code->name : std::string();
}

void Machine::InvokeNotify(EventRecord &event) {
  int16_t owner = ImageAt(reinterpret_cast<const void *>(event.notify));
  if (owner >= 0 && !images[size_t(owner)].loaded) {
    AddFault("call-into-unloaded-image", owner,
             "an event notification of " + ImageName(owner) + " was due after the image was unloaded; not called");
    return;
  }
  RunFirmware(owner, [&] { event.notify(&event, event.context); });
}

int Machine::LoadAndStart(const std::string &name, std::string &error) {
  const ImageCode *code = cache_.Get(name, error);
  if (code == nullptr) return -1;
  code->Restore();
  code->attach(&hooks_);
  images.push_back({});
  imageRanges_.push_back({code->begin, code->end});
  int index = int(images.size() - 1);
  LoadedImage &image = images.back();
  image.code = code;
  image.protocol.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image.protocol.SystemTable = &systemTable;
  image.protocol.ImageBase = reinterpret_cast<void *>(code->begin);
  image.protocol.ImageSize = code->end - code->begin;
  image.protocol.ImageCodeType = EfiBootServicesCode;
  image.protocol.ImageDataType = EfiBootServicesData;
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  handles.Install(&image.handle, loadedImageGuid, &image.protocol);
  image.loaded = true;
  image.started = true;
  EFI_STATUS status = EFI_ABORTED;
  RunFirmware(int16_t(index), [&] { status = code->entry(images[size_t(index)].handle, &systemTable); });
  LoadedImage &started = images[size_t(index)];
  started.status = halted_ ? EFI_ABORTED : status;
  // A driver whose entry point fails is taken out again, without its unload function.
  if (EFI_ERROR(started.status)) {
    started.loaded = false;
    RemoveImageHandle(handles, started);
    CheckLeftBehind(*this);
  }
  return index;
}

EFI_STATUS Machine::Unload(int index) {
  LoadedImage &image = images[size_t(index)];
  if (!image.loaded) return EFI_INVALID_PARAMETER;
  if (image.protocol.Unload == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = EFI_ABORTED;
  EFI_IMAGE_UNLOAD unload = image.protocol.Unload;
  EFI_HANDLE handle = image.handle;
  RunFirmware(int16_t(index), [&] { status = unload(handle); });
  if (!EFI_ERROR(status)) {
    images[size_t(index)].loaded = false;
    images[size_t(index)].unloaded = true;
    RemoveImageHandle(handles, images[size_t(index)]);
  }
  CheckLeftBehind(*this);
  return status;
}

EFI_STATUS Machine::UnloadImage(EFI_HANDLE imageHandle) {
  for (size_t i = 0; i < images.size(); i++) {
    if (images[i].handle == imageHandle) return Unload(int(i));
  }
  return EFI_INVALID_PARAMETER;
}

void Machine::SignalReadyToBoot() {
  EFI_GUID readyToBoot = EFI_EVENT_GROUP_READY_TO_BOOT;
  events.SignalGroup(readyToBoot);
}

bool Machine::IsResident(int index) const {
  const LoadedImage &image = images[size_t(index)];
  if (!image.loaded) return false;
  for (const auto &event : events.all()) {
    if (!event->closed && event->notify != nullptr && image.code->Contains(reinterpret_cast<const void *>(event->notify))) {
      return true;
    }
  }
  for (const auto &handle : handles.handles()) {
    if (!handle->live) continue;
    for (const auto &protocol : handle->protocols) {
      if (protocol.interface != &image.protocol && image.code->Contains(protocol.interface)) return true;
    }
  }
  return false;
}

void Machine::Finish() {
  // A block still held by an image that is no longer in memory can never be freed.
  for (const PoolBlock *block : pool.Blocks()) {
    if (!block->live || block->owner < 0 || images[size_t(block->owner)].loaded) continue;
    char detail[128];
    std::snprintf(detail, sizeof(detail), "pool block #%llu of %zu bytes was never freed",
                  static_cast<unsigned long long>(block->id), block->size);
    AddFault("leak", block->owner, detail);
  }
  // Package lists still published by images that are no longer loaded.
  for (const hii::HiiRecord *record : platform.hii.database.Live()) {
    if (record->owner < 0 || images[size_t(record->owner)].loaded) continue;
    AddFault("leak", record->owner,
             "package list " + GuidText(record->list.guid) + " is still in the HII database after " +
                 ImageName(record->owner) + " was unloaded");
  }
  CheckLeftBehind(*this);
}

}  // namespace boardsim
