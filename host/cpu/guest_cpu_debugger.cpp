// The processor's side of a debugger: the hook every guest instruction passes while one is
// attached (breakpoints, single steps, interrupts), watched ranges of memory and of device
// registers, how a call's fault is shown, and the debugger's reads and writes of registers
// and memory.
#include <algorithm>
#include <cstring>

#include "../core/guest_memory.h"
#include "guest_cpu.h"

namespace boardsim::cpu {
namespace {

// Instructions between two questions to the debugger whether it wants the guest stopped.
constexpr uint32_t kPollInstructions = 4096;
// The widest guest access: a watch hook starts this far before the range to see accesses
// that begin before it and reach into it.
constexpr uint64_t kWidestAccess = 16;

// The widest of 8, 4, 2 and 1 bytes that is aligned at ADDRESS and fits in LEFT.
unsigned DeviceWidth(uint64_t address, size_t left) {
  unsigned width = 8;
  while (width > 1 && (address % width != 0 || left < width)) width /= 2;
  return width;
}

}  // namespace

void GuestCpu::SetDebugger(GuestDebugger *debugger) {
  if (uc_ == nullptr || debugger == debugger_) return;
  if (debugHook_ != 0) uc_hook_del(uc_, debugHook_);
  debugHook_ = 0;
  for (const Watch &watch : watches_) {
    if (watch.hook != 0) uc_hook_del(uc_, watch.hook);
  }
  watches_.clear();
  breakpoints_.clear();
  stepping_ = false;
  watchPending_ = false;
  if (memoryHook_ != 0) uc_hook_del(uc_, memoryHook_);
  memoryHook_ = 0;
  debugger_ = debugger;
  if (debugger != nullptr) {
    if (uc_hook_add(uc_, &debugHook_, UC_HOOK_CODE, reinterpret_cast<void *>(OnDebugCode), this, 1, 0) != UC_ERR_OK) {
      debugHook_ = 0;
    }
    // While any memory hook exists, the library translates every load and store to its slow
    // path, where memory hooks are called: this one (on address 0 alone, which no watch
    // covers) makes a watchpoint set later see the accesses of code translated before it,
    // even those of the block the guest is stopped in.
    if (uc_hook_add(uc_, &memoryHook_, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(OnWatchedMemory),
                    this, 0, 0) != UC_ERR_OK) {
      memoryHook_ = 0;
    }
  }
  RetranslateImages();
}

// The library decides when it translates code whether the code calls the code hooks and takes
// the slow path of loads and stores (where memory hooks are called): the images' code
// translated before the debugger's hooks came, or after they went, is translated again. Image by image:
// flushing all translated code clears the library's whole code buffer, which takes seconds.
void GuestCpu::RetranslateImages() {
  for (const auto &[begin, installed] : images_) {
    for (const GuestImage::Piece &piece : installed.pieces) {
      uint64_t at = begin + piece.offset;
      if (piece.rights & UC_PROT_EXEC) uc_ctl_remove_cache(uc_, at, at + piece.size);
    }
  }
}

void GuestCpu::SetBreakpoint(uint64_t address, bool on) {
  if (on) {
    breakpoints_.insert(address);
  } else {
    breakpoints_.erase(address);
  }
}

void GuestCpu::OnDebugCode(uc_engine *, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = *static_cast<GuestCpu *>(self);
  if (cpu.debugger_ == nullptr || cpu.stopped_ || cpu.IsHostCode(address) ||
      (address >= cpu.sentinel_ && address < cpu.sentinel_ + GuestMemory::kPage)) {
    return;
  }
  DebugStop stop;
  if (cpu.watchPending_) {
    cpu.watchPending_ = false;
    stop = cpu.pendingWatch_;
  } else if (cpu.stepping_) {
    stop.kind = DebugStop::Kind::kStep;
  } else if (!cpu.breakpoints_.empty() && cpu.breakpoints_.count(address) != 0) {
    stop.kind = DebugStop::Kind::kBreakpoint;
  } else if (++cpu.sincePoll_ >= kPollInstructions) {
    cpu.sincePoll_ = 0;
    if (!cpu.debugger_->InterruptRequested()) return;
    stop.kind = DebugStop::Kind::kInterrupt;
  } else {
    return;
  }
  cpu.debugger_->Stopped(stop);
}

bool GuestCpu::SetWatchpoint(uint64_t address, uint64_t size, bool reads, bool writes, bool on) {
  if (size == 0 || address + size < address) return false;
  uint64_t end = address + size;
  auto same = [&](const Watch &watch) {
    return watch.begin == address && watch.end == end && watch.reads == reads && watch.writes == writes;
  };
  if (!on) {
    auto found = std::find_if(watches_.begin(), watches_.end(), same);
    if (found == watches_.end()) return false;
    if (found->hook != 0) uc_hook_del(uc_, found->hook);
    watches_.erase(found);
    return true;
  }
  Watch watch{address, end, reads, writes, 0};
  bool device = devicePages_.count(address & ~(GuestMemory::kPage - 1)) != 0;
  if (!device) {
    uint8_t probe;
    if (uc_mem_read(uc_, address, &probe, 1) != UC_ERR_OK) return false;
    int types = (reads ? UC_HOOK_MEM_READ : 0) | (writes ? UC_HOOK_MEM_WRITE : 0);
    uint64_t from = address >= kWidestAccess ? address - kWidestAccess + 1 : 0;
    if (uc_hook_add(uc_, &watch.hook, types, reinterpret_cast<void *>(OnWatchedMemory), this, from, end - 1) !=
        UC_ERR_OK) {
      return false;
    }
  }
  watches_.push_back(watch);
  return true;
}

// A watched access stops the guest: on AArch64 before the instruction completes (gdb steps
// over it, as over a hardware watchpoint there), on X64 once it has (as x86 reports them).
void GuestCpu::ReportWatch(const DebugStop &stop) {
  if (arch_ == Arch::kX64) {
    pendingWatch_ = stop;
    watchPending_ = true;
    return;
  }
  ExactPc();
  debugger_->Stopped(stop);
}

void GuestCpu::WatchDevice(uint64_t address, unsigned size, bool write) {
  for (const Watch &watch : watches_) {
    if (watch.hook != 0 || address + size <= watch.begin || address >= watch.end) continue;
    if (write ? !watch.writes : !watch.reads) continue;
    DebugStop stop;
    stop.kind = DebugStop::Kind::kWatch;
    stop.address = std::max(address, watch.begin);
    stop.access = watch.reads && watch.writes ? 'a' : write ? 'w' : 'r';
    ReportWatch(stop);
    return;
  }
}

void GuestCpu::OnWatchedMemory(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t, void *self) {
  GuestCpu &cpu = *static_cast<GuestCpu *>(self);
  if (cpu.debugger_ == nullptr || cpu.stopped_) return;
  bool write = type == UC_MEM_WRITE;
  for (const Watch &watch : cpu.watches_) {
    if (watch.hook == 0 || address + uint64_t(size) <= watch.begin || address >= watch.end) continue;
    if (write ? !watch.writes : !watch.reads) continue;
    DebugStop stop;
    stop.kind = DebugStop::Kind::kWatch;
    stop.address = std::max(address, watch.begin);
    stop.access = watch.reads && watch.writes ? 'a' : write ? 'w' : 'r';
    cpu.ReportWatch(stop);
    return;
  }
}

// How a call ended, shown once per boot: the fault at its instruction, a hang where the
// processor was, a halt in its dead loop. A halt that only carries a host exception outwards
// (an inner call's fault, already shown) is not shown again.
void GuestCpu::ShowCallEnd(const GuestCallEnd &end) {
  if (end.kind == GuestCallEnd::Kind::kReturned || endShown_) return;
  if (end.kind == GuestCallEnd::Kind::kHalted && pending_) return;
  endShown_ = true;
  DebugStop stop;
  stop.kind = DebugStop::Kind::kFault;
  stop.fault = end.kind == GuestCallEnd::Kind::kHang     ? "hang"
               : end.kind == GuestCallEnd::Kind::kHalted ? "halt"
                                                         : end.fault;
  stop.detail = end.detail;
  shownPc_ = end.pc;
  debugger_->Stopped(stop);
  shownPc_ = 0;
}

bool GuestCpu::ReadMemory(uint64_t address, uint8_t *bytes, size_t size) {
  return DebuggerAccess(address, bytes, size, false);
}

bool GuestCpu::WriteMemory(uint64_t address, const uint8_t *bytes, size_t size) {
  return DebuggerAccess(address, const_cast<uint8_t *>(bytes), size, true);
}

// Page by page: device pages through the board's devices, the rest as the processor maps it
// (unmapped memory is an error of the library's, never an access of this process).
bool GuestCpu::DebuggerAccess(uint64_t address, uint8_t *bytes, size_t size, bool write) {
  if (uc_ == nullptr || address + size < address) return false;
  for (size_t done = 0; done < size;) {
    uint64_t at = address + done;
    uint64_t page = at & ~(GuestMemory::kPage - 1);
    size_t chunk = std::min<uint64_t>(size - done, page + GuestMemory::kPage - at);
    if (devicePages_.count(page) != 0) {
      if (!DebuggerDeviceAccess(at, bytes + done, chunk, write)) return false;
    } else if (!write) {
      if (uc_mem_read(uc_, at, bytes + done, chunk) != UC_ERR_OK) return false;
    } else {
      if (uc_mem_write(uc_, at, bytes + done, chunk) != UC_ERR_OK) return false;
      // Code the debugger changed is translated afresh.
      uc_ctl_remove_cache(uc_, at, at + chunk);
    }
    done += chunk;
  }
  return true;
}

// Device registers in the widest naturally aligned accesses that fit and that the device
// takes: a bank of byte registers read as words is read a byte at a time.
bool GuestCpu::DebuggerDeviceAccess(uint64_t address, uint8_t *bytes, size_t size, bool write) {
  if (host_ == nullptr) return false;
  for (size_t i = 0; i < size;) {
    unsigned width = DeviceWidth(address + i, size - i);
    for (;; width /= 2) {
      uint64_t value = 0;
      if (write) std::memcpy(&value, bytes + i, width);
      if (host_->DebuggerMmio(address + i, width, write, value)) {
        if (!write) std::memcpy(bytes + i, &value, width);
        break;
      }
      if (width == 1) return false;
    }
    i += width;
  }
  return true;
}

void GuestCpu::ReadRegister(int id, uint8_t *bytes) {
  uint8_t value[64] = {};
  uc_reg_read(uc_, id, value);
  if (shownPc_ != 0 && id == registers_.programCounter) std::memcpy(value, &shownPc_, sizeof(shownPc_));
  std::memcpy(bytes, value, 16);
}

void GuestCpu::WriteRegister(int id, const uint8_t *bytes) {
  if (shownPc_ != 0 && id == registers_.programCounter) {
    std::memcpy(&shownPc_, bytes, sizeof(shownPc_));
    return;
  }
  uint8_t value[64] = {};
  std::memcpy(value, bytes, 16);
  uc_reg_write(uc_, id, value);
}

}  // namespace boardsim::cpu
