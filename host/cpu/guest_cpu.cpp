#include "guest_cpu.h"

#include <link.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace boardsim::cpu {
namespace {

constexpr uint64_t kPage = 4096;
// The CPU emulator keeps every mapping as a section of its own and aborts the process past one
// page's worth of them (about a thousand for AArch64). Pages mapped on a guest's first touch stay mapped from boot to boot while they
// stay this process's, but a later boot's heap need not reuse an earlier one's (a sanitizer's
// allocator never does soon), so beyond this many they are all let go at the start of a boot
// and mapped again when touched.
constexpr size_t kMostLazyPages = 256;
constexpr uint64_t kStackPaint = 0xC5C5C5C5C5C5C5C5ull;
// The deepest guest calls nest (a notify function that signals an event whose notify function
// calls a service ...); the CPU emulator allows 64 levels of runs.
constexpr int kDeepestNesting = 32;
// X64: how many translated blocks keep their instruction count at hand.
constexpr size_t kCountEntries = 4096;

constexpr uint32_t kAarch64Return = 0xD65F03C0;  // ret
constexpr uint32_t kAarch64Yield = 0xD503203F;   // the pause of a dead loop
constexpr uint32_t kAarch64ReadCounter = 0xD53BE040;  // mrs xN, cntvct_el0 (N in the low bits)
constexpr uint8_t kX64Return = 0xC3;

GuestCpu &Of(void *self) { return *static_cast<GuestCpu *>(self); }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Fills a page of the guest with returns: a call that lands anywhere in it comes straight back.
void FillWithReturns(std::vector<uint8_t> &bytes, Arch arch) {
  if (arch == Arch::kAarch64) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) std::memcpy(&bytes[i], &kAarch64Return, 4);
  } else {
    std::fill(bytes.begin(), bytes.end(), kX64Return);
  }
}

struct CodeRange {
  uint64_t begin = 0, end = 0;
};

// The executable segments of the program itself: where every service function lives.
int FindProgramCode(struct dl_phdr_info *info, size_t, void *data) {
  auto *range = static_cast<CodeRange *>(data);
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const auto &header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || !(header.p_flags & PF_X)) continue;
    uint64_t begin = info->dlpi_addr + header.p_vaddr;
    uint64_t end = begin + header.p_memsz;
    range->begin = range->begin == 0 ? begin : std::min(range->begin, begin);
    range->end = std::max(range->end, end);
  }
  return 1;  // the first object is the program
}

}  // namespace

GuestCpu::GuestCpu(Arch arch) : arch_(arch), convention_(nullptr, arch) {
  uc_err err = arch == Arch::kAarch64 ? uc_open(UC_ARCH_ARM64, UC_MODE_ARM, &uc_) : uc_open(UC_ARCH_X86, UC_MODE_64, &uc_);
  if (err != UC_ERR_OK) {
    setupError_ = std::string("the CPU emulator cannot start: ") + uc_strerror(err);
    uc_ = nullptr;
    return;
  }
  convention_ = CallingConvention(uc_, arch);

  // The stack with its guard below; the page above the top lets a call's arguments be read
  // past the last one passed.
  size_t reserve = kStackGuardBytes + kStackBytes + kPage;
  void *region = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED || mprotect(static_cast<uint8_t *>(region) + kStackGuardBytes, kStackBytes + kPage,
                                       PROT_READ | PROT_WRITE) != 0) {
    setupError_ = "no memory for the firmware stack";
    return;
  }
  stackRegion_ = static_cast<uint8_t *>(region);
  stackBottom_ = reinterpret_cast<uint64_t>(stackRegion_) + kStackGuardBytes;
  stackTop_ = stackBottom_ + kStackBytes;
  paintedFrom_ = stackBottom_;
  uc_mem_map_ptr(uc_, stackBottom_, kStackBytes + kPage, UC_PROT_READ | UC_PROT_WRITE,
                 reinterpret_cast<void *>(stackBottom_));

  // The return sentinels live on a page this process keeps for itself, so no data of the
  // emulator is ever mapped there.
  void *sentinel = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (sentinel == MAP_FAILED) {
    setupError_ = "no address for the return sentinels";
    return;
  }
  sentinelReserve_ = static_cast<uint8_t *>(sentinel);
  sentinel_ = reinterpret_cast<uint64_t>(sentinel);
  std::vector<uint8_t> returns(kPage);
  FillWithReturns(returns, arch_);
  uc_mem_map(uc_, sentinel_, kPage, UC_PROT_READ | UC_PROT_EXEC);
  uc_mem_write(uc_, sentinel_, returns.data(), returns.size());

  if (!MapTrapPages(setupError_)) return;

  uc_hook hook;
  uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnReturn), this, sentinel_, sentinel_);
  uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void *>(OnBlock), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(OnUnmapped), this, 1, 0);
  uc_hook_add(uc_, &hook, UC_HOOK_MEM_PROT, reinterpret_cast<void *>(OnProtection), this, 1, 0);
  // Outermost runs end at a hook on their sentinel; nested runs at exits, set per call.
  uc_ctl_exits_enable(uc_);
  convention_.SetFirmwareState();
  if (arch_ == Arch::kX64) counts_.resize(kCountEntries);
}

GuestCpu::~GuestCpu() {
  for (uc_context *context : contexts_) uc_context_free(context);
  if (uc_ != nullptr) uc_close(uc_);
  if (stackRegion_ != nullptr) munmap(stackRegion_, kStackGuardBytes + kStackBytes + kPage);
  if (sentinelReserve_ != nullptr) munmap(sentinelReserve_, kPage);
}

bool GuestCpu::ready(std::string &error) const {
  if (setupError_.empty()) return true;
  error = setupError_;
  return false;
}

bool GuestCpu::MapTrapPages(std::string &error) {
  CodeRange code;
  dl_iterate_phdr(FindProgramCode, &code);
  trapBegin_ = code.begin & ~(kPage - 1);
  trapEnd_ = (code.end + kPage - 1) & ~(kPage - 1);
  if (trapBegin_ == 0 || uc_mem_map(uc_, trapBegin_, trapEnd_ - trapBegin_, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK) {
    error = "cannot map the emulator's service functions for the guest";
    return false;
  }
  std::vector<uint8_t> returns(1 << 20);
  FillWithReturns(returns, arch_);
  for (uint64_t at = trapBegin_; at < trapEnd_; at += returns.size()) {
    uc_mem_write(uc_, at, returns.data(), std::min<uint64_t>(returns.size(), trapEnd_ - at));
  }
  uc_hook hook;
  uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnTrap), this, trapBegin_, trapEnd_ - 1);
  return true;
}

void GuestCpu::Attach(GuestHost *host) {
  host_ = host;
  if (host == nullptr) return;
  // Pages of the emulator mapped for an earlier boot may have gone back to the system since:
  // mincore asks the kernel whether a page is still mapped, without reading its whole map.
  hostMemory_.Forget();
  bool tooMany = lazyPages_.size() > kMostLazyPages;
  std::erase_if(lazyPages_, [&](uint64_t page) {
    unsigned char resident;
    if (!tooMany && mincore(reinterpret_cast<void *>(page), kPage, &resident) == 0) return false;
    uc_mem_unmap(uc_, page, kPage);
    return true;
  });
  for (uint64_t page : host->DevicePages()) {
    if (devicePages_.count(page) != 0) continue;
    std::erase_if(lazyPages_, [&](uint64_t lazy) {
      if (lazy != page) return false;
      uc_mem_unmap(uc_, page, kPage);
      return true;
    });
    MapDevicePage(page);
  }
}

bool GuestCpu::MapImage(uint8_t *memory, size_t size, std::span<const std::pair<uint32_t, uint32_t>> code,
                        std::string &error) {
  auto begin = reinterpret_cast<uint64_t>(memory);
  size_t mapped = (size + kPage - 1) & ~(kPage - 1);
  std::erase_if(lazyPages_, [&](uint64_t page) {
    if (page < begin || page >= begin + mapped) return false;
    uc_mem_unmap(uc_, page, kPage);
    return true;
  });
  uc_err err = uc_mem_map_ptr(uc_, begin, mapped, UC_PROT_ALL, memory);
  if (err != UC_ERR_OK) {
    error = std::string("cannot map the image for the CPU emulator: ") + uc_strerror(err);
    return false;
  }
  uc_ctl_remove_cache(uc_, begin, begin + mapped);
  // The dead loop a stack-guard failure ends in, and the counter read that seeds the guard.
  uc_hook hook;
  for (const auto &[offset, length] : code) {
    const uint8_t *bytes = memory + offset;
    if (arch_ == Arch::kAarch64) {
      for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        uint64_t at = begin + offset + i;
        if (word == kAarch64Yield) uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnHalt), this, at, at);
        if ((word & ~0x1Fu) == kAarch64ReadCounter)
          uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnCounter), this, at, at);
      }
    } else {
      for (uint32_t i = 0; i + 2 <= length; i++) {
        uint64_t at = begin + offset + i;
        if (bytes[i] == 0xF3 && bytes[i + 1] == 0x90)
          uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnHalt), this, at, at);
        if (bytes[i] == 0x0F && bytes[i + 1] == 0x31)
          uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnCounter), this, at, at);
      }
    }
  }
  return true;
}

void GuestCpu::SetImageRunnable(uint8_t *memory, size_t size, bool runnable) {
  size_t mapped = (size + kPage - 1) & ~(kPage - 1);
  uc_mem_protect(uc_, reinterpret_cast<uint64_t>(memory), mapped,
                 runnable ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_WRITE);
}

GuestCallEnd GuestCpu::Call(uint64_t function, std::span<const uint64_t> args, uint64_t *instructions) {
  GuestCallEnd end;
  int level = int(frames_.size());
  if (level >= kDeepestNesting) {
    end.kind = GuestCallEnd::Kind::kFault;
    end.fault = "cpu-fault";
    end.detail = "guest calls nested more than " + std::to_string(kDeepestNesting) + " deep";
    end.pc = function;
    return end;
  }
  uint64_t top;
  if (level == 0) {
    for (uint64_t *word = reinterpret_cast<uint64_t *>(paintedFrom_); word < reinterpret_cast<uint64_t *>(stackTop_);
         word++) {
      *word = kStackPaint;
    }
    top = stackTop_;
  } else {
    if (contexts_.size() < size_t(level)) {
      uc_context *context = nullptr;
      uc_context_alloc(uc_, &context);
      contexts_.push_back(context);
    }
    uc_context_save(uc_, contexts_[size_t(level - 1)]);
    // Below the caller's frame, as a nested call on real firmware would be.
    top = convention_.StackPointer() - 256;
    std::vector<uint64_t> exits;
    for (int i = 1; i <= level; i++) exits.push_back(ReturnSentinel(i));
    uc_ctl_set_exits(uc_, exits.data(), exits.size());
  }
  convention_.PrepareCall(function, args, ReturnSentinel(level), top);
  frames_.push_back({instructions});
  Stop outerStop = std::move(stop_);
  bool outerStopped = stopped_;
  stop_ = {};
  stopped_ = false;

  uc_err err = uc_emu_start(uc_, function, 0, 0, 0);

  end.pc = convention_.ProgramCounter();
  end.value = convention_.Result();
  Frame frame = frames_.back();
  frames_.pop_back();
  *frame.instructions += frame.count;
  if (stopped_) {
    end.kind = stop_.kind;
    end.fault = stop_.fault;
    end.detail = stop_.detail;
    end.address = stop_.address;
  } else if (err != UC_ERR_OK) {
    end.kind = GuestCallEnd::Kind::kFault;
    end.fault = "cpu-fault";
    end.detail = err == UC_ERR_INSN_INVALID ? "an undefined instruction"
                 : err == UC_ERR_EXCEPTION  ? "an undefined instruction or a trap the firmware does not handle"
                                            : std::string("the processor stopped: ") + uc_strerror(err);
  } else if (end.pc != ReturnSentinel(level)) {
    end.kind = GuestCallEnd::Kind::kFault;
    end.fault = "cpu-fault";
    end.detail = "the processor stopped outside the call";
  }
  stop_ = std::move(outerStop);
  stopped_ = outerStopped;
  if (level == 0) {
    end.stackBytes = DeepestStackUse();
  } else {
    std::vector<uint64_t> exits;
    for (int i = 1; i < level; i++) exits.push_back(ReturnSentinel(i));
    uc_ctl_set_exits(uc_, exits.data(), exits.size());
    uc_context_restore(uc_, contexts_[size_t(level - 1)]);
  }
  if (pending_) {
    std::exception_ptr pending = pending_;
    pending_ = nullptr;
    std::rethrow_exception(pending);
  }
  return end;
}

uint64_t GuestCpu::DeepestStackUse() {
  auto *word = reinterpret_cast<const uint64_t *>(stackBottom_);
  auto *top = reinterpret_cast<const uint64_t *>(stackTop_);
  while (word < top && *word == kStackPaint) word++;
  paintedFrom_ = reinterpret_cast<uint64_t>(word);
  return stackTop_ - paintedFrom_;
}

void GuestCpu::Abort(Stop stop) {
  if (stopped_) return;
  stop_ = std::move(stop);
  stopped_ = true;
  int level = int(frames_.size()) - 1;
  if (level <= 0) {
    uc_emu_stop(uc_);
  } else {
    convention_.SetProgramCounter(ReturnSentinel(level));
  }
}

// The service is called through a pointer of one shape for all services (see below), which
// clang's function sanitizer would report.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void GuestCpu::OnTrap(uc_engine *, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.stopped_) return;
  if (cpu.host_ == nullptr || !cpu.host_->IsServiceFunction(address)) {
    cpu.Abort({GuestCallEnd::Kind::kFault, "cpu-fault", "a branch into the emulator at " + Hex(address) +
                                                            ", which is no service it handed out", address});
    return;
  }
  uint64_t a[CallingConvention::kMostArguments];
  for (unsigned i = 0; i < CallingConvention::kMostArguments; i++) a[i] = cpu.convention_.Argument(i);
  uint64_t outerCaller = cpu.host_->SwapServiceCaller(cpu.convention_.ReturnAddress());
  // Every service takes at most the arguments passed here, each in one 64-bit slot: in this
  // process's own convention, extra arguments are simply never read.
  using AnyService = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                  uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
  try {
    uint64_t result = reinterpret_cast<AnyService>(address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                            a[10], a[11], a[12], a[13], a[14], a[15]);
    cpu.host_->SwapServiceCaller(outerCaller);
    cpu.convention_.SetResult(result);
  } catch (...) {
    cpu.host_->SwapServiceCaller(outerCaller);
    cpu.pending_ = std::current_exception();
    cpu.Abort({GuestCallEnd::Kind::kHalted, "", "", 0});
  }
}

void GuestCpu::OnReturn(uc_engine *uc, uint64_t, uint32_t, void *) { uc_emu_stop(uc); }

uint32_t GuestCpu::InstructionsIn(uint64_t address, uint32_t size) {
  if (arch_ == Arch::kAarch64) return size / 4;
  CountEntry &entry = counts_[(address ^ (address >> 12)) % kCountEntries];
  if (entry.address != address) {
    uc_tb block{};
    entry.address = address;
    entry.instructions = uc_ctl_request_cache(uc_, address, &block) == UC_ERR_OK ? block.icount : 1;
  }
  return entry.instructions;
}

void GuestCpu::OnBlock(uc_engine *, uint64_t address, uint32_t size, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.frames_.empty() || (address >= cpu.trapBegin_ && address < cpu.trapEnd_) ||
      (address >= cpu.sentinel_ && address < cpu.sentinel_ + kPage)) {
    return;
  }
  Frame &frame = cpu.frames_.back();
  frame.count += cpu.InstructionsIn(address, size);
  if (frame.count > kInstructionBudget) {
    cpu.Abort({GuestCallEnd::Kind::kHang, "hang",
               "ran " + std::to_string(kInstructionBudget) + " instructions without returning", 0});
  }
}

void GuestCpu::OnHalt(uc_engine *, uint64_t, uint32_t, void *self) {
  Of(self).Abort({GuestCallEnd::Kind::kHalted, "", "", 0});
}

void GuestCpu::OnCounter(uc_engine *, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = Of(self);
  uint64_t value = cpu.host_ != nullptr ? cpu.host_->Entropy() : 0;
  if (cpu.arch_ == Arch::kAarch64) {
    uint32_t word = 0;
    uc_mem_read(cpu.uc_, address, &word, 4);
    unsigned reg = word & 0x1F;
    if (reg != 31) uc_reg_write(cpu.uc_, UC_ARM64_REG_X0 + int(reg), &value);
    cpu.convention_.SetProgramCounter(address + 4);
  } else {
    uint64_t low = value & 0xFFFFFFFF, high = value >> 32;
    uc_reg_write(cpu.uc_, UC_X86_REG_RAX, &low);
    uc_reg_write(cpu.uc_, UC_X86_REG_RDX, &high);
    cpu.convention_.SetProgramCounter(address + 2);
  }
}

bool GuestCpu::MapDevicePage(uint64_t page) {
  auto &backing = devicePages_[page];
  if (!backing) backing = std::make_unique<uint8_t[]>(kPage);
  if (uc_mem_map_ptr(uc_, page, kPage, UC_PROT_READ | UC_PROT_WRITE, backing.get()) != UC_ERR_OK) return false;
  uc_hook hook;
  uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(OnDevice), this, page,
              page + kPage - 1);
  return true;
}

bool GuestCpu::OnUnmapped(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t, void *self) {
  GuestCpu &cpu = Of(self);
  const char *access = type == UC_MEM_WRITE_UNMAPPED ? "write" : type == UC_MEM_FETCH_UNMAPPED ? "branch" : "read";
  if (type != UC_MEM_FETCH_UNMAPPED) {
    if (address >= cpu.stackBottom_ - kStackGuardBytes && address < cpu.stackBottom_) {
      cpu.Abort({GuestCallEnd::Kind::kFault, "stack-overflow",
                 "the firmware stack (" + std::to_string(kStackBytes / 1024) + " KiB) overflowed: a " + access +
                     " at " + Hex(address) + ", " + std::to_string(cpu.stackBottom_ - address) + " bytes below it",
                 address});
      return false;
    }
    // An access that runs into the next page is retried once that page is mapped as well.
    for (uint64_t page : {address & ~(kPage - 1), (address + uint64_t(size) - 1) & ~(kPage - 1)}) {
      if (page >= 0x10000 && page != cpu.sentinel_ && cpu.hostMemory_.Writable(page) &&
                 std::find(cpu.lazyPages_.begin(), cpu.lazyPages_.end(), page) == cpu.lazyPages_.end()) {
        if (uc_mem_map_ptr(cpu.uc_, page, kPage, UC_PROT_READ | UC_PROT_WRITE, reinterpret_cast<void *>(page)) ==
            UC_ERR_OK) {
          cpu.lazyPages_.push_back(page);
          return true;
        }
      }
    }
  }
  std::string what;
  if (type != UC_MEM_FETCH_UNMAPPED) {
    what = "a " + std::to_string(size) + "-byte " + access + " of unmapped address " + Hex(address);
  } else if (address >= 0x10000 && cpu.hostMemory_.Writable(address)) {
    what = "a branch into data at " + Hex(address);  // memory the guest may read, never run
  } else {
    what = "a branch to unmapped address " + Hex(address);
  }
  cpu.Abort({GuestCallEnd::Kind::kFault, "cpu-fault", what, address});
  return false;
}

bool GuestCpu::OnProtection(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t, void *self) {
  GuestCpu &cpu = Of(self);
  std::string what = type == UC_MEM_FETCH_PROT ? "a branch into data at " + Hex(address)
                                               : "a " + std::to_string(size) + "-byte access that the page at " +
                                                     Hex(address) + " does not allow";
  cpu.Abort({GuestCallEnd::Kind::kFault, "cpu-fault", what, address});
  return false;
}

void GuestCpu::OnDevice(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t value, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.stopped_ || cpu.host_ == nullptr) return;
  unsigned width = unsigned(size);
  // Device memory takes no unaligned access on AArch64: the access faults.
  if (cpu.arch_ == Arch::kAarch64 && address % width != 0) {
    cpu.Abort({GuestCallEnd::Kind::kFault, "misaligned-mmio",
               "a misaligned " + std::to_string(width) + "-byte access to device memory at " + Hex(address), address});
    return;
  }
  if (type == UC_MEM_READ) {
    uint64_t read = cpu.host_->MmioRead(address, width);
    uint64_t page = address & ~(kPage - 1);
    uint8_t *backing = cpu.devicePages_[page].get();
    size_t offset = address - page;
    std::memcpy(backing + offset, &read, std::min<size_t>(width, kPage - offset));
  } else {
    uint64_t mask = width >= 8 ? ~0ull : (uint64_t(1) << (8 * width)) - 1;
    cpu.host_->MmioWrite(address, width, uint64_t(value) & mask);
  }
}

}  // namespace boardsim::cpu
