/*
 * Runs one boot: loads images, calls their entry, notify and unload functions either directly in
 * this process or on the CPU emulator, and records what goes wrong as faults. An image's index
 * ties its parallel records together: the image list, the address ranges and the guest figures.
 * Firmware runs inside RunFirmware, guest functions go through CallGuest, and services that guest
 * code calls come back in through CallService. A halt or a guest fault leaves the running code by
 * exception, and halted_ then tells the loading code to skip the checks that no longer matter.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>

#include "../core/efi_guid.h"
#include "../core/guest_memory.h"
#include "../services/service_call.h"
#include "../symbols/source_frames.h"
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
// Throwing unwinds out of the driver's code, so the driver never gets control back after asking
// for a halt.
[[noreturn]] void HookHalt(void *) { throw MachineHalted{}; }
// Reproducible boots: the "random" guard value depends only on how many images ran before.
UINT64 HookEntropy(void *c) { return 0x5EED0000ull + Of(c).images.size(); }

// An image that leaves memory takes its handle with it: the loaded-image protocol goes, and
// with it the handle unless the image's own code put more on it.
void RemoveImageHandle(HandleDatabase &handles, LoadedImage &image) {
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  handles.Uninstall(image.handle, loadedImageGuid, image.protocol);
}

// Everything but kAarch64 maps to x64, so a caller has to rule out kHost first, as the constructor
// does.
cpu::Arch ArchOf(ImageKind kind) { return kind == ImageKind::kAarch64 ? cpu::Arch::kAarch64 : cpu::Arch::kX64; }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}
}  // namespace

Machine::Machine(const BoardConfig &board_, ImageCache &cache, PersistentState &state_, size_t traceEvents,
                 TraceKinds traceKinds)
    : ServiceContext(board_, state_.variables, traceEvents, traceKinds),
      state(state_),
      console(state_.console),
      bus(trace, [this](bool write, unsigned width, uint64_t address) { ReportUnansweredMmio(write, width, address); }),
      platform(*this, bus, state_.bmc, console),
      cache_(cache) {
  // The choice is made once here, so a single access through a hook does not have to ask whether
  // MMIO is traced. The first member is the context that the hooks turn back into this machine.
  if (trace.kinds().mmio) {
    hooks_ = {this,           HookRead8<true>,  HookRead16<true>,  HookRead32<true>, HookRead64<true>,
              HookWrite8<true>, HookWrite16<true>, HookWrite32<true>, HookWrite64<true>, HookHalt, HookEntropy};
  } else {
    hooks_ = {this,            HookRead8<false>,  HookRead16<false>,  HookRead32<false>, HookRead64<false>,
              HookWrite8<false>, HookWrite16<false>, HookWrite32<false>, HookWrite64<false>, HookHalt, HookEntropy};
  }
  // Host images run directly in this process and need no emulator. The other methods take a null
  // cpu_ to mean exactly that.
  if (cache.kind() != ImageKind::kHost) {
    cpu_ = &cpu::GuestCpu::For(ArchOf(cache.kind()));
    cpu_->SetPoolChecks(cache.poolChecks());
    cpu_->Attach(this);
  }
}

Machine::~Machine() {
  if (cpu_ == nullptr) return;
  // The images go with the boot: a debugger's list of them empties.
  for (const LoadedImage &image : images) {
    if (image.loaded) TellDebugger(image, false);
  }
  // The constructor gave the emulator this machine's address, which must not be used once the
  // machine is gone. The debugger is told first, while the machine is still attached.
  cpu_->Attach(nullptr);
}

// Only shipped images are announced; host images and machines without a debugger are passed over.
// On unload the start address alone identifies the image.
void Machine::TellDebugger(const LoadedImage &image, bool loaded) {
  cpu::GuestDebugger *debugger = cpu_ != nullptr ? cpu_->debugger() : nullptr;
  if (debugger == nullptr || !image.code->shipped) return;
  if (loaded) {
    debugger->ImageLoaded(image.code->path, image.code->begin);
  } else {
    debugger->ImageUnloaded(image.code->begin);
  }
}

// Even with an emulator a function may be host code, such as a notify function of the platform, so
// callers ask here before choosing between CallGuest and a direct call.
bool Machine::IsGuestCode(const void *function) const {
  return cpu_ != nullptr && !cpu_->IsHostCode(reinterpret_cast<uint64_t>(function));
}

// Gives an address as image name plus offset: with an image that begins at 0x10000, address
// 0x10234 becomes its name followed by "+0x234". Unloaded images still match, and an address in no
// image is given as plain hex.
std::string Machine::PlaceOf(const void *address) const {
  auto at = reinterpret_cast<uint64_t>(address);
  int16_t owner = ImageAt(address);
  if (owner < 0) return Hex(at);
  return ImageName(owner) + "+" + Hex(at - images[size_t(owner)].code->begin);
}

void Machine::ReportUnansweredMmio(bool write, unsigned width, uint64_t address) {
  // A debugger looking at an empty address is no fault of the firmware; the flag lets DebuggerMmio
  // return false instead.
  if (debuggerAccess_) {
    debuggerRefused_ = true;
    return;
  }
  char detail[96];
  std::snprintf(detail, sizeof(detail), "%u-byte %s at 0x%llx that no device answers", width, write ? "write" : "read",
                static_cast<unsigned long long>(address));
  // A shipped image's access is placed at its instruction; a host image's at its driver.
  if (cpu_ != nullptr && running_ >= 0) {
    uint64_t pc = cpu_->AccessPc();
    // The instruction decides who is blamed, which may be another image than the running one when
    // drivers call each other. Outside any image the running one is named.
    int16_t owner = ImageAt(reinterpret_cast<const void *>(pc));
    AddFault("unanswered-mmio", owner >= 0 ? owner : running_, std::string(detail) + " at " + PlaceOf(pc));
    PlaceFaults(faults.size() - 1, cpu_->CallStates(pc));
    return;
  }
  AddFault("unanswered-mmio", running_, detail);
}

// Runs a guest function to its end and returns its value. Any other ending throws MachineHalted,
// so code after a call runs only if the function returned. An image of -1 means the function lies
// in no known image, and then no figures are kept.
uint64_t Machine::CallGuest(int16_t image, GuestCall kind, uint64_t function, std::initializer_list<uint64_t> args,
                            int16_t handedOverBy, const char *what) {
  // Sized for every image before the call: a call nested inside this one must not move the
  // figures the counter below points into.
  if (guestFigures.size() < images.size()) guestFigures.resize(images.size());
  uint64_t ignored = 0;
  uint64_t *counter = &ignored;
  if (image >= 0) {
    GuestFigures &figures = guestFigures[size_t(image)];
    // Instructions are counted separately for entry point, notify functions and other callbacks; a
    // call without an image counts into a local that is thrown away.
    counter = kind == GuestCall::kEntry    ? &figures.entryInstructions
              : kind == GuestCall::kNotify ? &figures.notifyInstructions
                                           : &figures.callbackInstructions;
  }
  cpu::GuestCallEnd end = cpu_->Call(function, std::span<const uint64_t>(args.begin(), args.size()), counter);
  if (image >= 0) {
    uint64_t &deepest = guestFigures[size_t(image)].stackBytes;
    // Stack use is the deepest of all calls into the image, not their sum: calls that used 512,
    // 2048 and 1024 bytes leave 2048.
    deepest = std::max(deepest, end.stackBytes);
  }
  switch (end.kind) {
    case cpu::GuestCallEnd::Kind::kReturned:
      return end.value;
    case cpu::GuestCallEnd::Kind::kHalted:
      // A halt the firmware asked for is not a fault, so none is added here; the call states are
      // kept in haltCalls_ instead.
      haltCalls_ = std::move(end.calls);
      throw MachineHalted{};
    case cpu::GuestCallEnd::Kind::kFault:
    case cpu::GuestCallEnd::Kind::kHang:
      break;
  }
  std::string detail = end.detail;
  // Zero means there is no address to explain. Otherwise the detail is extended when the address
  // lies in an image that has left memory or, for a CPU fault, in a freed pool block.
  if (end.address != 0) {
    const void *at = reinterpret_cast<const void *>(end.address);
    int16_t target = ImageAt(at);
    const PoolBlock *block = pool.Holding(at);
    if (target >= 0 && !images[size_t(target)].loaded) {
      detail += ", in " + ImageName(target) + ", which is no longer loaded";
    } else if (block != nullptr && !block->live && end.fault == "cpu-fault") {
      detail += ", in pool block #" + std::to_string(block->id) + ", which was freed";
    }
  }
  // Blame goes to the image holding the faulting instruction, then to the image called, then to
  // the one that handed the pointer over. If image 2 creates an event whose notify pointer lies in
  // no image, the first two give -1 and image 2 is named. A caller that passes handedOverBy must
  // pass a string in `what` too, since it is read here.
  int16_t owner = ImageAt(reinterpret_cast<const void *>(end.pc));
  if (owner < 0) owner = image;
  if (owner < 0 && handedOverBy >= 0) {
    owner = handedOverBy;
    detail += "; reached through " + std::string(what) + " that " + ImageName(handedOverBy) + " handed over";
  }
  AddFault(end.fault, owner, detail + " at " + PlaceOf(end.pc) + "; the boot ended there");
  PlaceFaults(faults.size() - 1, end.calls);
  // Set before the throw, because LoadAndStart reads it afterwards to report EFI_ABORTED and to
  // leave out the left-behind check.
  halted_ = true;
  throw MachineHalted{true};
}

// The service gets the guest's own return address as its caller, for as long as it runs; a
// host function it runs in turn (a notify function of the platform) is no guest's call. The
// service is called through a pointer of one shape for all services (see below), which clang's
// function sanitizer would report.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
uint64_t Machine::CallService(uint64_t function, std::span<const uint64_t> a, uint64_t returnAddress) {
  const void *outerCaller = guestCaller;
  guestCaller = reinterpret_cast<const void *>(returnAddress);
  // A fault the service records for its caller is placed at the call, also when the service ends
  // the boot by throwing.
  struct Restore {
    // The destructor runs on a normal return and on a throw alike. The count of faults taken at
    // the start tells it which ones the service added.
    Machine &machine;
    const void *outer;
    size_t faults;
    uint64_t function;
    ~Restore() {
      // Read before the outer caller is put back, since the return address is what identifies the
      // calling image.
      const void *returnAddress = machine.guestCaller;
      machine.guestCaller = outer;
      if (machine.faults.size() == faults) return;
      int16_t caller = machine.ImageAt(returnAddress);
      if (caller < 0) return;
      // A destructor must not let an exception out: that would end the process, all the more while
      // a halt is already unwinding.
      try {
        machine.PlaceFaults(faults, machine.cpu_->CallStates(function), caller);
      } catch (...) {
        // Without its place in source the fault is as it was reported before.
      }
    }
  } restore{*this, outerCaller, faults.size(), function};
  // Every service takes at most the arguments passed here, each in one 64-bit slot: in this
  // process's own convention, extra arguments are simply never read.
  using AnyService = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                  uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  // The call below reads a[0] to a[15], so the span needs 16 elements. This check keeps the
  // emulator's argument count equal to the one the services are called with.
  static_assert(cpu::CallingConvention::kMostArguments == kGuestCallArguments);
  auto service = reinterpret_cast<AnyService>(function);
  return service(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
}

// Adds source frames to the faults from `first` on, limited to those of one image when `image` is
// not negative.
void Machine::PlaceFaults(size_t first, std::span<const cpu::GuestCallState> calls, int16_t image) {
  // placedFaults_ marks how far faults have been handled, so an outer call does not place a fault
  // again that a nested one already placed with better call states. With the mark at 3, `first` at
  // 1 and five faults, only faults 3 and 4 are looked at and the mark becomes 5. The mark moves
  // even when there is nothing to place them with.
  first = std::max(first, placedFaults_);
  placedFaults_ = faults.size();
  if (cpu_ == nullptr || calls.empty() || first >= faults.size()) return;
  // The images of this boot, the latest first: memory an unloaded image left may hold a later one.
  std::vector<symbols::CodeImage> code;
  for (size_t i = images.size(); i-- > 0;) {
    const ImageCode &loaded = *images[i].code;
    if (!loaded.shipped) continue;
    symbols::CodeImage &entry = code.emplace_back();
    entry.name = loaded.name;
    entry.begin = loaded.begin;
    entry.end = loaded.end;
    entry.companion = symbols::CompanionOf(loaded.path);
    const cpu::GuestImage &layout = loaded.shipped->layout;
    for (const cpu::GuestImage::Piece &piece : layout.pieces) {
      // Only executable pieces count as code; a value on the stack that points into an image's
      // data is then not offered as a code address.
      if (piece.rights & UC_PROT_EXEC) entry.code.emplace_back(layout.begin + piece.offset, layout.begin + piece.offset + piece.size);
    }
  }
  GuestMemory::Span stack{GuestMemory::Get().stack().begin, GuestMemory::Get().stack().begin + GuestMemory::kStackBytes};
  for (size_t i = first; i < faults.size(); i++) {
    // Faults carry the image's name rather than its index, so names are compared.
    if (image >= 0 && faults[i].image != ImageName(image)) continue;
    symbols::AddSourceFrames(faults[i], cpu_->arch(), code, calls, stack, symbols::Symbolizer::Get());
  }
}

std::vector<uint64_t> Machine::DevicePages() {
  std::vector<uint64_t> pages;
  for (const auto &device : bus.devices()) {
    // `last` is the device's last byte, and a size of zero counts as one byte so that the device
    // still gets a page. A device at 0x1000FF0 of 0x20 bytes ends at 0x100100F and so needs the
    // pages 0x1000000 and 0x1001000.
    uint64_t last = device->base() + std::max<uint64_t>(device->size(), 1) - 1;
    for (uint64_t page = device->base() & ~uint64_t(4095); page <= last; page += 4096) {
      // A device over guest memory could never be reached: the guest's own memory is there.
      if (!GuestMemory::Get().Holds(page, 4096) && (pages.empty() || pages.back() != page)) pages.push_back(page);
      // On the topmost page the next step wraps to zero, which would stay below `last` and keep
      // the loop going.
      if (page + 4096 < page) break;
    }
  }
  return pages;
}

// For callers that come with a width at run time; here the trace setting is looked up on each
// access, unlike in the hooks.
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

// Reads or writes a device for the debugger without leaving a trace entry, whatever the trace
// setting. False means that no device answered, and no fault is added for it.
bool Machine::DebuggerMmio(uint64_t address, unsigned width, bool write, uint64_t &value) {
  debuggerAccess_ = true;
  debuggerRefused_ = false;
  if (write) {
    bus.Write<false>(address, width, value);
  } else {
    value = bus.Read<false>(address, width);
  }
  debuggerAccess_ = false;
  return !debuggerRefused_;
}

// Explains an access that the pool's own check refuses. On a permitted access `kind` and `detail`
// stay untouched, so the caller has to hand them in empty if it wants to tell the two cases apart.
void Machine::CheckPoolAccess(uint64_t address, unsigned size, bool write, std::string &kind, std::string &detail) {
  // Page allocations and pool blocks are tracked in two separate Pool objects, so the area of the
  // address picks the one to ask.
  bool inPages = GuestMemory::Get().AreaOf(address) == GuestMemory::Area::kPages;
  Pool::AccessCheck check = (inPages ? pages : pool).Check(address, size);
  if (check.fault == Pool::AccessFault::kNone) return;
  const char *blocks = inPages ? "pages" : "pool block";
  const char *access = write ? "write" : "read";
  detail = "a " + std::to_string(size) + "-byte " + access + " at " + Hex(address);
  const PoolBlock *block = check.block;
  if (block == nullptr) {
    // With no block near the address there is no owner or distance to name, only the area.
    kind = "pool-overflow";
    detail += inPages ? ", in pages no allocation holds" : ", in pool no block holds";
    return;
  }
  auto begin = reinterpret_cast<uint64_t>(block->bytes);
  // The distance is measured from the first byte accessed. For a 64-byte block, an access 8 bytes
  // below its start is "8 bytes before", one at offset 64 is "0 bytes past the end of", and an
  // 8-byte access at offset 60 is "60 bytes into" although it runs over the end.
  std::string where;
  if (address < begin) {
    where = std::to_string(begin - address) + " bytes before";
  } else if (address >= begin + block->size) {
    where = std::to_string(address - begin - block->size) + " bytes past the end of";
  } else {
    where = std::to_string(address - begin) + " bytes into";
  }
  // The parenthesis opened here is closed only in the last line, so that the details of a freed
  // block fit inside it.
  std::string what = std::string(blocks) + " #" + std::to_string(block->id) + " (" + std::to_string(block->size) +
                     " bytes, allocated by " + (block->owner >= 0 ? ImageName(block->owner) : "the platform") +
                     (block->allocatedFrom != nullptr ? " at " + PlaceOf(reinterpret_cast<uint64_t>(block->allocatedFrom)) : "");
  // A freed block is a use after free wherever the access falls relative to it, so this is decided
  // before overflow is considered.
  if (!block->live) {
    kind = "use-after-free";
    what += ", freed by " + (block->freedBy >= 0 ? ImageName(block->freedBy) : std::string("the platform")) +
            (block->freedFrom != nullptr ? " at " + PlaceOf(reinterpret_cast<uint64_t>(block->freedFrom)) : "");
  } else {
    kind = "pool-overflow";
  }
  detail += ", " + where + " " + what + ")";
}

// Guest memory the shipped images may reach, with the rights they have there: tables, pages
// and stack read-write; pool inside its live blocks when pool checks are on; each image as its
// pages allow.
size_t Machine::GuestReach(const void *address, bool write) const {
  // The result is the number of bytes reachable from the address on, zero for none. Without an
  // emulator there is no guest memory to limit, hence no bound.
  if (cpu_ == nullptr) return SIZE_MAX;
  auto at = reinterpret_cast<uint64_t>(address);
  GuestMemory &memory = GuestMemory::Get();
  GuestMemory::Area area = memory.AreaOf(at);
  switch (area) {
    case GuestMemory::Area::kTables:
      return memory.area(area).end - at;
    case GuestMemory::Area::kStack:
      return memory.stack().begin + GuestMemory::kStackBytes > at ? memory.stack().begin + GuestMemory::kStackBytes - at : 0;
    case GuestMemory::Area::kPool:
    case GuestMemory::Area::kPages: {
      // Without pool checks single blocks are not told apart, and the reach runs to the end of the
      // whole area.
      if (!cpu_->poolChecks()) return memory.area(area).end - at;
      const PoolBlock *block = (area == GuestMemory::Area::kPages ? pages : pool).Holding(address);
      auto begin = block != nullptr ? reinterpret_cast<uint64_t>(block->bytes) : 0;
      // An address in a block's surroundings but not in its bytes reaches nothing. From offset 40
      // of a live 100-byte block the reach is 60.
      if (block == nullptr || !block->live || at < begin || at >= begin + block->size) return 0;
      return begin + block->size - at;
    }
    case GuestMemory::Area::kImages: {
      int16_t owner = ImageAt(address);
      if (owner < 0 || !images[size_t(owner)].code->shipped) return 0;
      const cpu::GuestImage &layout = images[size_t(owner)].code->shipped->layout;
      uint32_t want = write ? UC_PROT_WRITE : UC_PROT_READ;
      size_t reach = 0;
      // Walks on from piece to piece while they adjoin and grant the right, which relies on the
      // pieces being in address order, as the loader builds them. With a read-only piece from 0 to
      // 0x1000 and a writable one up to 0x3000, a read at 0x800 reaches 0x2800 bytes while a write
      // there reaches none. A gap ends the reach, because no later piece holds the next byte.
      for (const cpu::GuestImage::Piece &piece : layout.pieces) {
        uint64_t begin = layout.begin + piece.offset, end = begin + piece.size;
        if (at + reach < begin || at + reach >= end) continue;
        if ((piece.rights & want) == 0) break;
        reach = end - at;
      }
      return reach;
    }
    case GuestMemory::Area::kNone:
      break;
  }
  return 0;
}

// The index found in imageRanges_ is also the index into images, and `end` is exclusive. Images
// that have left memory still match, so a caller that cares must test `loaded` itself.
int16_t Machine::ImageAt(const void *address) const {
  auto at = reinterpret_cast<uintptr_t>(address);
  for (size_t i = 0; i < imageRanges_.size(); i++) {
    if (at >= imageRanges_[i].begin && at < imageRanges_[i].end) return int16_t(i);
  }
  return -1;
}

// An index of -1 or past the end gives an empty name, so results of ImageAt can be passed on
// untested.
std::string Machine::ImageName(int16_t index) const {
  return index >= 0 && size_t(index) < images.size() ? images[size_t(index)].code->name : std::string();
}

void Machine::InvokeNotify(EventRecord &event) {
  // The owner is the image that holds the function, not the one that created the event; its code
  // must still be in memory for the call to make sense.
  int16_t owner = ImageAt(reinterpret_cast<const void *>(event.notify));
  if (owner >= 0 && !images[size_t(owner)].loaded) {
    AddFault("call-into-unloaded-image", owner,
             "an event notification of " + ImageName(owner) + " was due after the image was unloaded; not called");
    return;
  }
  ImageCall call(trace, owner, ImageCallKind::kNotify);
  if (IsGuestCode(reinterpret_cast<const void *>(event.notify))) {
    // A function in no image runs on the account of the event's creator, who is also passed on as
    // the one that handed the pointer over, so a crash there still finds someone to name.
    RunFirmware(owner >= 0 ? owner : event.creator, [&] {
      CallGuest(owner, GuestCall::kNotify, reinterpret_cast<uint64_t>(event.notify),
                {reinterpret_cast<uint64_t>(&event), reinterpret_cast<uint64_t>(event.context)}, event.creator,
                "the notify function of an event");
    });
    return;
  }
  const void *outerCaller = guestCaller;
  // While a host notify function runs, services it calls must not be credited to the guest return
  // address left from an outer service call.
  guestCaller = nullptr;
  RunFirmware(owner, [&] { event.notify(&event, event.context); });
  guestCaller = outerCaller;
}

// Returns -1 with `error` only when the image could not be loaded. An entry point that ran and
// failed still gives an index, and its result is in the image's status.
int Machine::LoadAndStart(const std::string &name, std::string &error) {
  const ImageCode *code = cache_.Get(name, error);
  if (code == nullptr) return -1;
  code->Restore();
  if (code->shipped && (cpu_ == nullptr || !cpu_->ready(error) || !cpu_->Install(code->shipped->layout, error))) {
    error = code->path + ": " + error;
    return -1;
  }
  if (code->shipped && cpu_->recorder() != nullptr) {
    const cpu::GuestImage &layout = code->shipped->layout;
    cpu_->recorder()->Placed(code->name, code->path, layout.begin, layout.begin + layout.size);
  }
  // The hooks have to be in place before the entry point runs, since driver code may touch
  // hardware from its first instruction.
  if (code->attach != nullptr) code->attach(&hooks_);
  images.push_back({});
  // Added together with the image so that both lists keep the same indexes, which ImageAt depends
  // on.
  imageRanges_.push_back({code->begin, code->end});
  int index = int(images.size() - 1);
  LoadedImage &image = images.back();
  image.code = code;
  image.protocol = new (NewGuestBytes(sizeof(EFI_LOADED_IMAGE_PROTOCOL), 8)) EFI_LOADED_IMAGE_PROTOCOL{};
  image.protocol->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image.protocol->SystemTable = &systemTable;
  image.protocol->ImageBase = reinterpret_cast<void *>(code->begin);
  image.protocol->ImageSize = code->end - code->begin;
  image.protocol->ImageCodeType = EfiBootServicesCode;
  image.protocol->ImageDataType = EfiBootServicesData;
  EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  // Installed before the entry point is called, which receives this handle and may look up its own
  // loaded-image protocol on it.
  handles.Install(&image.handle, loadedImageGuid, image.protocol);
  // Must be set before the entry point runs: InvokeNotify refuses to call into an image that is
  // not loaded, and events may fire during the entry point.
  image.loaded = true;
  image.started = true;
  TellDebugger(image, true);
  // Stays as it is when the entry point never returns.
  EFI_STATUS status = EFI_ABORTED;
  RunFirmware(int16_t(index), [&] {
    ImageCall call(trace, int16_t(index), ImageCallKind::kEntry);
    if (code->shipped) {
      status = CallGuest(int16_t(index), GuestCall::kEntry, code->shipped->entry,
                         {reinterpret_cast<uint64_t>(images[size_t(index)].handle), reinterpret_cast<uint64_t>(&systemTable)});
    } else {
      status = code->entry(images[size_t(index)].handle, &systemTable);
    }
  });
  // Looked up again by index, because the earlier reference need not hold if further images were
  // added while the entry point ran.
  LoadedImage &started = images[size_t(index)];
  started.status = halted_ ? EFI_ABORTED : status;
  // A driver whose entry point fails is taken out again, without its unload function; an
  // application is, whatever its entry point returned.
  bool application = code->shipped && code->shipped->application;
  if (EFI_ERROR(started.status) || application) {
    // Cleared before the left-behind check, which looks only for images that are no longer loaded.
    started.loaded = false;
    RemoveImageHandle(handles, started);
    if (code->shipped) cpu_->SetImageRunnable(code->shipped->layout, false);
    TellDebugger(started, false);
    // Once the processor stopped for good nothing runs any more: what the image left is moot.
    if (!halted_) CheckLeftBehind(*this);
  }
  return index;
}

// The index must be valid. An image already gone gives EFI_INVALID_PARAMETER, one that set no
// unload function gives EFI_UNSUPPORTED, and in both cases nothing runs and nothing changes.
EFI_STATUS Machine::Unload(int index) {
  LoadedImage &image = images[size_t(index)];
  if (!image.loaded) return EFI_INVALID_PARAMETER;
  // The unload function the image set in its loaded-image protocol, as the DXE core reads it.
  EFI_IMAGE_UNLOAD unload = image.protocol->Unload;
  if (unload == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = EFI_ABORTED;
  EFI_HANDLE handle = image.handle;
  RunFirmware(int16_t(index), [&] {
    ImageCall call(trace, int16_t(index), ImageCallKind::kCallback);
    if (IsGuestCode(reinterpret_cast<const void *>(unload))) {
      // The function may lie in another image than the one being unloaded, or in none. Its figures
      // go to the image holding it, while the unloaded image is named as the one that handed it
      // over.
      status = CallGuest(int16_t(ImageAt(reinterpret_cast<const void *>(unload))), GuestCall::kCallback,
                         reinterpret_cast<uint64_t>(unload), {reinterpret_cast<uint64_t>(handle)}, int16_t(index),
                         "the unload function");
    } else {
      status = unload(handle);
    }
  });
  // An image whose unload function refuses, or never returns, stays loaded and keeps its handle.
  if (!EFI_ERROR(status)) {
    LoadedImage &gone = images[size_t(index)];
    gone.loaded = false;
    gone.unloaded = true;
    RemoveImageHandle(handles, gone);
    if (gone.code->shipped) cpu_->SetImageRunnable(gone.code->shipped->layout, false);
    TellDebugger(gone, false);
  }
  // Also runs after a refusal, since the unload function may have freed memory that is still
  // installed as an interface.
  CheckLeftBehind(*this);
  return status;
}

// A handle that belongs to no image gets the same EFI_INVALID_PARAMETER as one whose image has
// already left.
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

// Tells whether a loaded image can still be reached after its entry point: through an open event
// that calls into it, or through an installed interface that lies inside it. Interfaces the image
// allocated from pool do not count.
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
      // The image's own loaded-image protocol is there for every loaded image and says nothing
      // about what the driver left.
      if (protocol.interface != image.protocol && image.code->Contains(protocol.interface)) return true;
    }
  }
  return false;
}

void Machine::Finish() {
  // A block (or pages) still held by an image that is no longer in memory can never be freed.
  for (const Pool *blocks : {&pool, &pages}) {
    for (const PoolBlock *block : blocks->Blocks()) {
      // A loaded driver may rightly hold its memory until the end of the boot, and blocks without
      // an owner belong to the platform. Only live blocks of images that are gone remain.
      if (!block->live || block->owner < 0 || images[size_t(block->owner)].loaded) continue;
      char detail[128];
      std::snprintf(detail, sizeof(detail), "%s #%llu of %zu bytes was never freed",
                    blocks == &pool ? "pool block" : "pages", static_cast<unsigned long long>(block->id), block->size);
      AddFault("leak", block->owner, detail);
    }
  }
  // Package lists still published by images that are no longer loaded.
  for (const hii::HiiRecord *record : platform.hii.database.Live()) {
    // Judged by the same rule as the memory blocks: the platform's own lists and those of loaded
    // images may stay.
    if (record->owner < 0 || images[size_t(record->owner)].loaded) continue;
    AddFault("leak", record->owner,
             "package list " + GuidText(record->list.guid) + " is still in the HII database after " +
                 ImageName(record->owner) + " was unloaded");
  }
  CheckLeftBehind(*this);
}

}  // namespace boardsim
