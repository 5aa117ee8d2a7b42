#include "machine.h"

#include <algorithm>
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

// A shipped image runs while it is in memory, and a branch into it faults once it is gone.
void SetRunnable(cpu::GuestCpu *cpu, const ImageCode &code, bool runnable) {
  if (cpu == nullptr || code.guestEntry == 0) return;
  cpu->SetImageRunnable(reinterpret_cast<uint8_t *>(code.begin), code.guestMemorySize, runnable);
}
// Reproducible boots: the "random" guard value depends only on how many images ran before.
UINT64 HookEntropy(void *c) { return 0x5EED0000ull + Of(c).images.size(); }

// Reads the first words of a platform protocol interface, where its members stand. The words
// past a small interface are other data of the same object: read, never followed.
__attribute__((no_sanitize("address"))) void ScanInterface(const void *interface, uint64_t (&words)[32]) {
  const auto *slot = static_cast<const uint64_t *>(interface);
  for (size_t i = 0; i < 32; i++) words[i] = slot[i];
}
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
  cpu_ = cache.cpu();
  if (cpu_ != nullptr) cpu_->Attach(this);
}

Machine::~Machine() {
  if (cpu_ != nullptr) cpu_->Attach(nullptr);
}

bool Machine::IsGuestCode(const void *function) const {
  if (cpu_ == nullptr) return false;
  int16_t owner = ImageAt(function);
  if (owner >= 0) return images[size_t(owner)].code->guestEntry != 0;
  return !cpu_->IsHostCode(reinterpret_cast<uint64_t>(function));
}

std::string Machine::PlaceOf(uint64_t address) const {
  char text[64];
  int16_t owner = ImageAt(reinterpret_cast<const void *>(address));
  if (owner >= 0) {
    std::snprintf(text, sizeof(text), "+0x%llx",
                  static_cast<unsigned long long>(address - images[size_t(owner)].code->begin));
    return ImageName(owner) + text;
  }
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

uint64_t Machine::CallGuest(int16_t image, GuestCall kind, uint64_t function, std::initializer_list<uint64_t> args) {
  // Sized for every image before the call: a call nested inside this one must not move the
  // figures the counter below points into.
  if (guestFigures.size() < images.size()) guestFigures.resize(images.size());
  uint64_t ignored = 0;
  uint64_t *counter = &ignored;
  if (image >= 0) {
    GuestFigures &figures = guestFigures[size_t(image)];
    counter = kind == GuestCall::kEntry    ? &figures.entryInstructions
              : kind == GuestCall::kNotify ? &figures.notifyInstructions
                                           : &figures.callbackInstructions;
  }
  // A host function the platform runs natively inside this call is no guest's service call.
  const void *outerCaller = guestCaller;
  guestCaller = nullptr;
  cpu::GuestCallEnd end = cpu_->Call(function, std::span<const uint64_t>(args.begin(), args.size()), counter);
  guestCaller = outerCaller;
  if (image >= 0) {
    uint64_t &deepest = guestFigures[size_t(image)].stackBytes;
    deepest = std::max(deepest, end.stackBytes);
  }
  switch (end.kind) {
    case cpu::GuestCallEnd::Kind::kReturned:
      return end.value;
    case cpu::GuestCallEnd::Kind::kHalted:
      throw MachineHalted{};
    case cpu::GuestCallEnd::Kind::kFault:
    case cpu::GuestCallEnd::Kind::kHang:
      break;
  }
  std::string detail = end.detail;
  if (end.address != 0) {
    const void *at = reinterpret_cast<const void *>(end.address);
    int16_t target = ImageAt(at);
    const PoolBlock *block = pool.Holding(at);
    if (target >= 0 && !images[size_t(target)].loaded) {
      detail += ", in " + ImageName(target) + ", which is no longer loaded";
    } else if (block != nullptr && !block->live) {
      detail += ", in pool block #" + std::to_string(block->id) + ", which was freed";
    }
  }
  int16_t owner = ImageAt(reinterpret_cast<const void *>(end.pc));
  AddFault(end.fault, owner >= 0 ? owner : image, detail + " at " + PlaceOf(end.pc) + "; the boot ended there");
  halted_ = true;
  throw MachineHalted{};
}

bool Machine::IsServiceFunction(uint64_t address) {
  if (serviceFunctions_.count(address) != 0) return true;
  // Every function the platform hands out stands in a service table or in a protocol
  // interface the platform itself installed.
  auto collect = [&](const void *table, size_t words) {
    const auto *slot = static_cast<const uint64_t *>(table);
    for (size_t i = 0; i < words; i++) {
      if (cpu_->IsHostCode(slot[i])) serviceFunctions_.insert(slot[i]);
    }
  };
  collect(&bootServices, sizeof(bootServices) / 8);
  collect(&runtimeServices, sizeof(runtimeServices) / 8);
  for (const auto &handle : handles.handles()) {
    if (!handle->live) continue;
    for (const auto &protocol : handle->protocols) {
      if (protocol.interface == nullptr || ImageAt(protocol.interface) >= 0 || pool.Holding(protocol.interface)) continue;
      if (reinterpret_cast<uintptr_t>(protocol.interface) % 8 != 0) continue;
      // The platform's interfaces are tables of members: the first words hold them.
      uint64_t words[32];
      ScanInterface(protocol.interface, words);
      collect(words, 32);
    }
  }
  return serviceFunctions_.count(address) != 0;
}

uint64_t Machine::SwapServiceCaller(uint64_t returnAddress) {
  auto previous = reinterpret_cast<uint64_t>(guestCaller);
  guestCaller = reinterpret_cast<const void *>(returnAddress);
  return previous;
}

std::vector<uint64_t> Machine::DevicePages() {
  std::vector<uint64_t> pages;
  for (const auto &device : bus.devices()) {
    uint64_t last = device->base() + std::max<uint64_t>(device->size(), 1) - 1;
    for (uint64_t page = device->base() & ~uint64_t(4095); page <= last; page += 4096) {
      if (pages.empty() || pages.back() != page) pages.push_back(page);
      if (page + 4096 < page) break;
    }
  }
  return pages;
}

uint64_t Machine::MmioRead(uint64_t address, unsigned width) {
  return trace.kinds().mmio ? bus.Read<true>(address, width) : bus.Read<false>(address, width);
}

void Machine::MmioWrite(uint64_t address, unsigned width, uint64_t value) {
  if (trace.kinds().mmio) {
    bus.Write<true>(address, width, value);
  } else {
    bus.Write<false>(address, width, value);
  }
}

uint64_t Machine::Entropy() { return HookEntropy(this); }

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
  ImageCall call(trace, owner, ImageCallKind::kNotify);
  if (IsGuestCode(reinterpret_cast<const void *>(event.notify))) {
    RunFirmware(owner, [&] {
      CallGuest(owner, GuestCall::kNotify, reinterpret_cast<uint64_t>(event.notify),
                {reinterpret_cast<uint64_t>(&event), reinterpret_cast<uint64_t>(event.context)});
    });
    return;
  }
  const void *outerCaller = guestCaller;
  guestCaller = nullptr;
  RunFirmware(owner, [&] { event.notify(&event, event.context); });
  guestCaller = outerCaller;
}

int Machine::LoadAndStart(const std::string &name, std::string &error) {
  const ImageCode *code = cache_.Get(name, error);
  if (code == nullptr) return -1;
  code->Restore();
  if (code->attach != nullptr) code->attach(&hooks_);
  SetRunnable(cpu_, *code, true);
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
  RunFirmware(int16_t(index), [&] {
    ImageCall call(trace, int16_t(index), ImageCallKind::kEntry);
    if (code->guestEntry != 0) {
      status = CallGuest(int16_t(index), GuestCall::kEntry, code->guestEntry,
                         {reinterpret_cast<uint64_t>(images[size_t(index)].handle), reinterpret_cast<uint64_t>(&systemTable)});
    } else {
      status = code->entry(images[size_t(index)].handle, &systemTable);
    }
  });
  LoadedImage &started = images[size_t(index)];
  started.status = halted_ ? EFI_ABORTED : status;
  // A driver whose entry point fails is taken out again, without its unload function.
  if (EFI_ERROR(started.status)) {
    started.loaded = false;
    RemoveImageHandle(handles, started);
    SetRunnable(cpu_, *code, false);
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
  RunFirmware(int16_t(index), [&] {
    ImageCall call(trace, int16_t(index), ImageCallKind::kCallback);
    if (IsGuestCode(reinterpret_cast<const void *>(unload))) {
      status = CallGuest(int16_t(index), GuestCall::kCallback, reinterpret_cast<uint64_t>(unload),
                         {reinterpret_cast<uint64_t>(handle)});
    } else {
      status = unload(handle);
    }
  });
  if (!EFI_ERROR(status)) {
    images[size_t(index)].loaded = false;
    images[size_t(index)].unloaded = true;
    RemoveImageHandle(handles, images[size_t(index)]);
    SetRunnable(cpu_, *images[size_t(index)].code, false);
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
