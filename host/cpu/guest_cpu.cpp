#include "guest_cpu.h"

#include <link.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../core/guest_memory.h"
#include "../core/service_functions.h"
#include "instructions.h"

namespace boardsim::cpu {
namespace {

constexpr uint64_t kPage = GuestMemory::kPage;
constexpr uint64_t kStackPaint = 0xC5C5C5C5C5C5C5C5ull;
// The deepest guest calls nest (a notify function that signals an event whose notify function
// calls a service ...); the CPU emulator allows 64 levels of runs.
constexpr int kDeepestNesting = 32;
// X64: how many translated blocks keep their instruction count at hand.
constexpr size_t kCountEntries = 4096;
// A nested call's frame starts this far below its caller's stack pointer.
constexpr uint64_t kNestedFrameGap = 256;
// The farthest back a dead loop's branch may go: a few instructions of loads and the hint.
constexpr uint64_t kDeadLoopBytes = 64;

GuestCpu &Of(void *self) { return *static_cast<GuestCpu *>(self); }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

const char *AccessName(uc_mem_type type) {
  switch (type) {
    case UC_MEM_WRITE:
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT: return "write";
    case UC_MEM_FETCH:
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT: return "branch";
    default: return "read";
  }
}

bool IsWrite(uc_mem_type type) { return type == UC_MEM_WRITE_PROT || type == UC_MEM_WRITE_UNMAPPED; }
bool IsFetch(uc_mem_type type) { return type == UC_MEM_FETCH_PROT || type == UC_MEM_FETCH_UNMAPPED; }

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

std::string RegisterValue(const uint8_t *bytes, unsigned size) {
  uint64_t low, high = 0;
  std::memcpy(&low, bytes, 8);
  if (size == 16) std::memcpy(&high, bytes + 8, 8);
  if (size == 16) {
    char text[48];
    std::snprintf(text, sizeof(text), "0x%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return text;
  }
  return Hex(low);
}

}  // namespace

GuestCpu &GuestCpu::For(Arch arch) {
  static std::unique_ptr<GuestCpu> processors[2];
  auto &processor = processors[arch == Arch::kAarch64 ? 0 : 1];
  if (!processor) processor = std::make_unique<GuestCpu>(arch);
  return *processor;
}

GuestCpu::GuestCpu(Arch arch) : arch_(arch), registers_(RegistersOf(arch)), convention_(nullptr, arch) {
  uc_err err = arch == Arch::kAarch64 ? uc_open(UC_ARCH_ARM64, UC_MODE_ARM, &uc_) : uc_open(UC_ARCH_X86, UC_MODE_64, &uc_);
  if (err != UC_ERR_OK) {
    setupError_ = std::string("the CPU emulator cannot start: ") + uc_strerror(err);
    uc_ = nullptr;
    return;
  }
  convention_ = CallingConvention(uc_, arch);
  if (!MapGuestMemory(setupError_) || !MapTrapPages(setupError_)) return;

  uc_hook hook;
  bool hooked = uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnReturn), this, sentinel_,
                            sentinel_ + kPage - 1) == UC_ERR_OK &&
                uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void *>(OnBlock), this, 1, 0) == UC_ERR_OK &&
                uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *>(OnUnmapped), this, 1, 0) ==
                    UC_ERR_OK &&
                uc_hook_add(uc_, &hook, UC_HOOK_MEM_PROT, reinterpret_cast<void *>(OnProtection), this, 1, 0) ==
                    UC_ERR_OK;
  if (hooked && arch == Arch::kAarch64) {
    // The counter and its frequency are the guest's clock; dc zva is checked against device memory.
    hooked = uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(OnSystemRegister), this, 1, 0,
                         UC_ARM64_INS_MRS) == UC_ERR_OK &&
             uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void *>(OnSystemRegister), this, 1, 0,
                         UC_ARM64_INS_SYS) == UC_ERR_OK;
  }
  if (!hooked) {
    setupError_ = "the CPU emulator refused a hook";
    return;
  }
  // Outermost runs end at a hook on their sentinel; nested runs at exits, set per call.
  uc_ctl_exits_enable(uc_);
  convention_.SetFirmwareState();
  if (uc_context_alloc(uc_, &resetState_) != UC_ERR_OK || uc_context_save(uc_, resetState_) != UC_ERR_OK) {
    setupError_ = "the CPU emulator cannot keep a register state";
    return;
  }
  if (arch_ == Arch::kX64) counts_.resize(kCountEntries);
}

GuestCpu::~GuestCpu() {
  for (uc_context *context : contexts_) uc_context_free(context);
  if (resetState_ != nullptr) uc_context_free(resetState_);
  if (uc_ != nullptr) uc_close(uc_);
  if (sentinel_ != 0) munmap(reinterpret_cast<void *>(sentinel_), kPage);
}

bool GuestCpu::ready(std::string &error) const {
  if (setupError_.empty()) return true;
  error = setupError_;
  return false;
}

bool GuestCpu::MapGuestMemory(std::string &error) {
  GuestMemory &memory = GuestMemory::Get();
  if (!memory.ready()) {
    error = memory.error();
    return false;
  }
  using Area = GuestMemory::Area;
  for (Area area : {Area::kTables, Area::kStack}) {
    GuestMemory::Span span = memory.area(area);
    if (uc_mem_map_ptr(uc_, span.begin, span.size(), UC_PROT_READ | UC_PROT_WRITE,
                       reinterpret_cast<void *>(span.begin)) != UC_ERR_OK) {
      error = "cannot map guest memory for the CPU emulator";
      return false;
    }
    AddWritable(span.begin, span.end);
  }
  checked_[0] = {memory.area(Area::kPool).begin, memory.area(Area::kPool).end};
  checked_[1] = {memory.area(Area::kPages).begin, memory.area(Area::kPages).end};
  MapPool();
  stackBottom_ = memory.stack().begin;
  stackTop_ = stackBottom_ + GuestMemory::kStackBytes;
  paintedFrom_ = stackBottom_;

  // The return sentinels live on a page this process keeps for itself, outside guest memory.
  void *sentinel = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (sentinel == MAP_FAILED) {
    error = "no address for the return sentinels";
    return false;
  }
  sentinel_ = reinterpret_cast<uint64_t>(sentinel);
  std::vector<uint8_t> returns(kPage);
  FillWithReturns(returns, arch_);
  if (uc_mem_map(uc_, sentinel_, kPage, UC_PROT_READ | UC_PROT_EXEC) != UC_ERR_OK ||
      uc_mem_write(uc_, sentinel_, returns.data(), returns.size()) != UC_ERR_OK) {
    error = "cannot map the return sentinels";
    return false;
  }
  return true;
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
  if (uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void *>(OnTrap), this, trapBegin_, trapEnd_ - 1) !=
      UC_ERR_OK) {
    error = "the CPU emulator refused the service hook";
    return false;
  }
  return true;
}

// Pool and pages: with checks on, device-like memory whose every access the protection hook
// checks against the blocks; off, plain memory.
void GuestCpu::MapPool() {
  for (CheckedArea &area : checked_) {
    uint64_t size = area.end - area.begin;
    uc_mem_unmap(uc_, area.begin, size);
    RemoveWritable(area.begin, area.end);
    if (poolChecks_) {
      uc_mmio_map(uc_, area.begin, size, OnPoolRead, &area, OnPoolWrite, &area);
      uc_mem_protect(uc_, area.begin, size, UC_PROT_NONE);
    } else {
      uc_mem_map_ptr(uc_, area.begin, size, UC_PROT_READ | UC_PROT_WRITE, reinterpret_cast<void *>(area.begin));
      AddWritable(area.begin, area.end);
    }
  }
}

void GuestCpu::AddWritable(uint64_t begin, uint64_t end) {
  engine_.writable.emplace_back(begin, end);
  std::sort(engine_.writable.begin(), engine_.writable.end());
}

void GuestCpu::RemoveWritable(uint64_t begin, uint64_t end) { std::erase(engine_.writable, std::make_pair(begin, end)); }

void GuestCpu::SetPoolChecks(bool on) {
  if (on == poolChecks_ || uc_ == nullptr || checked_[0].begin == 0) return;
  poolChecks_ = on;
  MapPool();
}

void GuestCpu::Attach(GuestHost *host) {
  host_ = host;
  if (host == nullptr) return;
  clock_ = 0;
  sinceInteraction_ = 0;
  pendingTsc_ = 0;
  split_ = {};
  endShown_ = false;
  // Images whose memory another image took, or that were let go, are mapped no longer.
  for (auto it = images_.begin(); it != images_.end();) {
    auto next = std::next(it);
    if (!GuestMemory::Get().IsPlaced(it->second.id)) Uninstall(it);
    it = next;
  }
  MapDevicePages(host->DevicePages());
}

void GuestCpu::MapDevicePages(const std::vector<uint64_t> &pages) {
  std::set<uint64_t> wanted(pages.begin(), pages.end());
  for (auto it = devicePages_.begin(); it != devicePages_.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    uc_mem_unmap(uc_, it->first, kPage);
    it = devicePages_.erase(it);
  }
  for (uint64_t page : wanted) {
    if (devicePages_.count(page) != 0) continue;
    // Device memory answers through the protection hook, which sees every access whole.
    auto backing = std::make_unique<DevicePage>();
    if (uc_mmio_map(uc_, page, kPage, OnDeviceRead, backing.get(), OnDeviceWrite, backing.get()) != UC_ERR_OK) continue;
    uc_mem_protect(uc_, page, kPage, UC_PROT_NONE);
    devicePages_[page] = std::move(backing);
  }
}

bool GuestCpu::Install(const GuestImage &image, std::string &error) {
  auto found = images_.find(image.begin);
  if (found != images_.end() && found->second.id == image.id) {
    SetImageRunnable(image, true);
    // Code a store may change was restored with the image's data: translate it afresh.
    for (const GuestImage::Piece &piece : image.pieces) {
      uint64_t at = image.begin + piece.offset;
      if ((piece.rights & UC_PROT_EXEC) && (piece.rights & UC_PROT_WRITE)) uc_ctl_remove_cache(uc_, at, at + piece.size);
    }
    return true;
  }
  // Whatever was mapped over this memory before belongs to an image that is gone.
  for (auto it = images_.begin(); it != images_.end();) {
    auto next = std::next(it);
    if (it->first < image.begin + image.size && it->second.end > image.begin) Uninstall(it);
    it = next;
  }
  Installed installed;
  installed.id = image.id;
  installed.end = image.begin + image.size;
  for (const GuestImage::Piece &piece : image.pieces) {
    uint64_t at = image.begin + piece.offset;
    if (uc_mem_map_ptr(uc_, at, piece.size, piece.rights, reinterpret_cast<void *>(at)) != UC_ERR_OK) {
      for (const GuestImage::Piece &mapped : installed.pieces) uc_mem_unmap(uc_, image.begin + mapped.offset, mapped.size);
      error = "cannot map the image for the CPU emulator at " + Hex(at);
      return false;
    }
    installed.pieces.push_back(piece);
    // A store to a page that holds code stays on the slow path, where the library notices it
    // changes code it has translated.
    if ((piece.rights & UC_PROT_WRITE) && !(piece.rights & UC_PROT_EXEC)) AddWritable(at, at + piece.size);
  }
  HookImageCode(image, installed);
  images_[image.begin] = std::move(installed);
  return true;
}

// The code translated from an image goes with it. The library finds translations through the
// memory the range is mapped to now, so they are thrown away while the image is still mapped
// (and executable), one mapped piece at a time.
void GuestCpu::Uninstall(std::map<uint64_t, Installed>::iterator it) {
  for (uc_hook hook : it->second.hooks) uc_hook_del(uc_, hook);
  for (const GuestImage::Piece &piece : it->second.pieces) {
    uint64_t at = it->first + piece.offset;
    if (piece.rights & UC_PROT_EXEC) {
      uc_mem_protect(uc_, at, piece.size, piece.rights);
      uc_ctl_remove_cache(uc_, at, at + piece.size);
    }
    uc_mem_unmap(uc_, at, piece.size);
    RemoveWritable(at, at + piece.size);
  }
  images_.erase(it);
}

// The instructions of an image's code the emulator serves itself: the spin-wait hint (where a
// dead loop is told from a wait) and, on X64, the time-stamp counter reads.
void GuestCpu::HookImageCode(const GuestImage &image, Installed &installed) {
  auto hookAt = [&](void *callback, uint64_t at) {
    uc_hook hook;
    if (uc_hook_add(uc_, &hook, UC_HOOK_CODE, callback, this, at, at) == UC_ERR_OK) installed.hooks.push_back(hook);
  };
  for (const GuestImage::Piece &piece : image.pieces) {
    if ((piece.rights & UC_PROT_EXEC) == 0) continue;
    uint64_t begin = image.begin + piece.offset;
    std::span<const uint8_t> code(reinterpret_cast<const uint8_t *>(begin), piece.size);
    size_t step = arch_ == Arch::kAarch64 ? aarch64::kInstructionBytes : 1;
    for (size_t i = 0; i + step <= code.size(); i += step) {
      std::span<const uint8_t> at = code.subspan(i);
      if (SpinWaitHintAt(at, arch_) != 0) hookAt(reinterpret_cast<void *>(OnSpinWait), begin + i);
      if (arch_ != Arch::kX64) continue;
      for (std::span<const uint8_t> read : {std::span<const uint8_t>(x64::kReadTsc), std::span<const uint8_t>(x64::kReadTscp)}) {
        if (at.size() < read.size() || !std::equal(read.begin(), read.end(), at.begin())) continue;
        hookAt(reinterpret_cast<void *>(OnReadTsc), begin + i);
        hookAt(reinterpret_cast<void *>(OnAfterReadTsc), begin + i + read.size());
      }
    }
  }
}

void GuestCpu::SetImageRunnable(const GuestImage &image, bool runnable) {
  auto it = images_.find(image.begin);
  if (it == images_.end()) return;
  for (const GuestImage::Piece &piece : it->second.pieces) {
    if ((piece.rights & UC_PROT_EXEC) == 0) continue;
    uc_mem_protect(uc_, image.begin + piece.offset, piece.size, runnable ? piece.rights : piece.rights & ~UC_PROT_EXEC);
  }
}

std::vector<uint8_t> GuestCpu::CalleeSaved() {
  std::vector<uint8_t> values(registers_.calleeSaved.size() * 16);
  for (size_t i = 0; i < registers_.calleeSaved.size(); i++) uc_reg_read(uc_, registers_.calleeSaved[i].id, &values[16 * i]);
  return values;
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
    // Every outermost call starts from the same registers, whatever the one before left.
    uc_context_restore(uc_, resetState_);
    for (auto *word = reinterpret_cast<uint64_t *>(paintedFrom_); word < reinterpret_cast<uint64_t *>(stackTop_); word++) {
      *word = kStackPaint;
    }
    top = stackTop_;
    lowestSp_ = UINT64_MAX;
  } else {
    if (contexts_.size() < size_t(level)) {
      uc_context *context = nullptr;
      if (uc_context_alloc(uc_, &context) != UC_ERR_OK) {
        end.kind = GuestCallEnd::Kind::kFault;
        end.fault = "cpu-fault";
        end.detail = "the CPU emulator cannot keep the caller's registers";
        end.pc = function;
        return end;
      }
      contexts_.push_back(context);
    }
    uc_context_save(uc_, contexts_[size_t(level - 1)]);
    // Below the caller's frame, as a nested call on real firmware would be.
    top = convention_.StackPointer() - kNestedFrameGap;
    std::vector<uint64_t> exits;
    for (int i = 1; i <= level; i++) exits.push_back(ReturnSentinel(i));
    uc_ctl_set_exits(uc_, exits.data(), exits.size());
  }
  convention_.PrepareCall(function, args, ReturnSentinel(level), top);
  uint64_t entrySp = convention_.StackPointer();
  std::vector<uint8_t> calleeSaved = CalleeSaved();
  frames_.push_back({instructions, 0, entrySp});
  Stop outerStop = std::move(stop_);
  bool outerStopped = stopped_;
  stop_ = {};
  stopped_ = false;

  uc_err err;
  {
    internals::Running running(engine_);
    err = uc_emu_start(uc_, function, 0, 0, 0);
  }

  end.pc = convention_.ProgramCounter();
  end.value = convention_.Result();
  bool stoppedEarly = stopped_ || err != UC_ERR_OK || end.pc != ReturnSentinel(level);
  if (stopped_) {
    end.kind = stop_.kind;
    end.fault = stop_.fault;
    end.detail = stop_.detail;
    end.address = stop_.address;
    if (stop_.pc != 0) end.pc = stop_.pc;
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
  } else if (!KeptConvention(calleeSaved, entrySp, end)) {
    end.pc = function;
  }
  if (end.kind != GuestCallEnd::Kind::kReturned) end.calls = CallStates(end.pc);
  Frame frame = frames_.back();
  frames_.pop_back();
  *frame.instructions += frame.count;
  if (debugger_ != nullptr) ShowCallEnd(end);
  if (stoppedEarly && recorder_ != nullptr) recorder_->StoppedAt(end.pc);
  stop_ = std::move(outerStop);
  stopped_ = outerStopped;
  if (level == 0) {
    end.stackBytes = DeepestStackUse(entrySp);
  } else {
    lowestSp_ = std::min(lowestSp_, entrySp);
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

// A callee gives back the registers the convention says it keeps, and the stack pointer as it
// found it (X64: less the return address its `ret` took); on X64 the direction flag is clear.
bool GuestCpu::KeptConvention(const std::vector<uint8_t> &before, uint64_t entrySp, GuestCallEnd &end) {
  auto broke = [&](const std::string &what) {
    end.kind = GuestCallEnd::Kind::kFault;
    end.fault = "calling-convention";
    end.detail = "the call returned with " + what;
    return false;
  };
  std::vector<uint8_t> after = CalleeSaved();
  for (size_t i = 0; i < registers_.calleeSaved.size(); i++) {
    const Register &reg = registers_.calleeSaved[i];
    if (std::memcmp(&before[16 * i], &after[16 * i], reg.bytes) == 0) continue;
    return broke(std::string(reg.name) + " changed (" + RegisterValue(&before[16 * i], reg.bytes) + " before, " +
                 RegisterValue(&after[16 * i], reg.bytes) + " after)");
  }
  uint64_t expectedSp = arch_ == Arch::kX64 ? entrySp + 8 : entrySp;
  uint64_t sp = convention_.StackPointer();
  if (sp != expectedSp) {
    return broke(std::string(arch_ == Arch::kX64 ? "rsp" : "sp") + " changed (" + Hex(expectedSp) + " expected, " +
                 Hex(sp) + " after)");
  }
  if (arch_ == Arch::kX64) {
    uint64_t flags = 0;
    uc_reg_read(uc_, kX64Flags, &flags);
    if (flags & kX64DirectionFlag) return broke("the direction flag set");
  }
  return true;
}

uint64_t GuestCpu::DeepestStackUse(uint64_t entrySp) {
  // The lowest word that no longer holds the paint, found a page at a time: most of the stack
  // is paint no call has touched.
  static const std::vector<uint64_t> paintPage(kPage / sizeof(uint64_t), kStackPaint);
  uint64_t at = stackBottom_;
  while (at + kPage <= stackTop_ && std::memcmp(reinterpret_cast<const void *>(at), paintPage.data(), kPage) == 0) {
    at += kPage;
  }
  auto *word = reinterpret_cast<const uint64_t *>(at);
  auto *top = reinterpret_cast<const uint64_t *>(stackTop_);
  while (word < top && *word == kStackPaint) word++;
  paintedFrom_ = reinterpret_cast<uint64_t>(word);
  uint64_t deepest = std::min(paintedFrom_, lowestSp_);
  return deepest < entrySp ? entrySp - deepest : 0;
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

uint64_t GuestCpu::ExactPc() {
  internals::RestoreExactPc(engine_, arch_);
  return convention_.ProgramCounter();
}

uint64_t GuestCpu::AccessPc() { return ExactPc(); }

std::vector<GuestCallState> GuestCpu::CallStates(uint64_t pc) {
  std::vector<GuestCallState> calls;
  int lr = registers_.linkRegister;
  for (size_t level = frames_.size(); level-- > 0;) {
    GuestCallState call;
    call.stackTop = frames_[level].entrySp;
    if (level + 1 == frames_.size()) {
      call.pc = pc;
      call.atService = IsHostCode(pc);
      uc_reg_read(uc_, registers_.stackPointer, &call.sp);
      if (lr >= 0) uc_reg_read(uc_, lr, &call.lr);
    } else {
      // An outer call's registers as they were when the service it called made the next call.
      uc_context *context = contexts_[level];
      uc_context_reg_read(context, registers_.programCounter, &call.pc);
      uc_context_reg_read(context, registers_.stackPointer, &call.sp);
      if (lr >= 0) uc_context_reg_read(context, lr, &call.lr);
      call.atService = true;
    }
    calls.push_back(call);
  }
  return calls;
}

void GuestCpu::FaultAtAccess(const std::string &fault, const std::string &detail, uint64_t address, bool fetch) {
  if (stopped_) return;
  // A branch faults at its target: that is where the processor was when it took the fault.
  stop_ = {GuestCallEnd::Kind::kFault, fault, detail, address, fetch ? address : ExactPc()};
  stopped_ = true;
}

// The service is called through a pointer of one shape for all services (see below), which
// clang's function sanitizer would report.
void GuestCpu::OnTrap(uc_engine *, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.stopped_) return;
  uint64_t returnAddress = cpu.convention_.ReturnAddress();
  if (cpu.host_ == nullptr || !IsServiceFunction(address)) {
    cpu.Abort({GuestCallEnd::Kind::kFault, "cpu-fault",
               "a call to " + Hex(address) + ", an address of the emulator that is no service it handed out",
               address, returnAddress});
    return;
  }
  cpu.Interacted();
  cpu.lowestSp_ = std::min(cpu.lowestSp_, cpu.convention_.StackPointer());
  uint64_t args[CallingConvention::kMostArguments];
  for (unsigned i = 0; i < CallingConvention::kMostArguments; i++) args[i] = cpu.convention_.Argument(i);
  try {
    cpu.convention_.SetResult(cpu.host_->CallService(address, args, returnAddress));
  } catch (...) {
    cpu.pending_ = std::current_exception();
    cpu.Abort({GuestCallEnd::Kind::kHalted, "", "", 0, 0});
  }
}

void GuestCpu::OnReturn(uc_engine *uc, uint64_t, uint32_t, void *) { uc_emu_stop(uc); }

uint32_t GuestCpu::InstructionsIn(uint64_t address, uint32_t size) {
  if (arch_ == Arch::kAarch64) return size / aarch64::kInstructionBytes;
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
  uint32_t count = cpu.InstructionsIn(address, size);
  cpu.frames_.back().count += count;
  cpu.clock_ += count;
  cpu.sinceInteraction_ += count;
  if (cpu.sinceInteraction_ > kInstructionBudget) {
    cpu.Abort({GuestCallEnd::Kind::kHang, "hang",
               "ran " + std::to_string(kInstructionBudget) +
                   " instructions without returning, calling a service, touching a device or reading the clock",
               0, address});
  }
}

bool GuestCpu::SetRecorder(CodeRecorder *recorder) {
  if (recordHook_ != 0) uc_hook_del(uc_, recordHook_);
  recordHook_ = 0;
  recorder_ = nullptr;
  if (recorder == nullptr) return true;
  if (uc_ == nullptr || uc_hook_add(uc_, &recordHook_, UC_HOOK_BLOCK, reinterpret_cast<void *>(OnRecordBlock), recorder,
                                    1, 0) != UC_ERR_OK) {
    recordHook_ = 0;
    return false;
  }
  recorder_ = recorder;
  return true;
}

// A hook of its own, there only while recording: the processor's block hook stays as it is.
void GuestCpu::OnRecordBlock(uc_engine *, uint64_t address, uint32_t size, void *recorder) {
  static_cast<CodeRecorder *>(recorder)->Ran(address, size);
}

uint64_t GuestCpu::CounterValue() const {
  constexpr uint64_t kNanosecondsPerTick = 1'000'000'000 / kCounterHz;
  return kCounterStart + (arch_ == Arch::kAarch64 ? clock_ / kNanosecondsPerTick : clock_);
}

// A spin-wait hint is an ordinary instruction; the loop it may stand in is dead when nothing in
// it can ever leave it: the hint is followed by a branch back to straight code that leads to it.
bool GuestCpu::IsDeadLoop(uint64_t hint) {
  size_t hintBytes = arch_ == Arch::kAarch64 ? aarch64::kInstructionBytes : sizeof(x64::kPause);
  uint8_t after[8] = {};
  if (uc_mem_read(uc_, hint + hintBytes, after, sizeof(after)) != UC_ERR_OK) return false;
  uint64_t target = 0;
  if (arch_ == Arch::kAarch64) {
    uint32_t word;
    std::memcpy(&word, after, 4);
    if (!aarch64::IsBranch(word, hint + hintBytes, target) || target > hint || hint - target > kDeadLoopBytes) return false;
    for (uint64_t at = target; at < hint; at += aarch64::kInstructionBytes) {
      uint32_t body;
      if (uc_mem_read(uc_, at, &body, 4) != UC_ERR_OK || aarch64::ChangesFlow(body)) return false;
    }
    return true;
  }
  if (!x64::IsJump(after, hint + hintBytes, target) || target > hint || hint - target > kDeadLoopBytes) return false;
  // The processor ends a translated block at any instruction that may change the flow, and at
  // the hint: a block from the target that ends just after the hint is straight code.
  uc_tb block{};
  return uc_ctl_request_cache(uc_, target, &block) == UC_ERR_OK && block.pc == target &&
         target + block.size == hint + hintBytes;
}

void GuestCpu::OnSpinWait(uc_engine *, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = Of(self);
  if (!cpu.stopped_ && cpu.IsDeadLoop(address)) cpu.Abort({GuestCallEnd::Kind::kHalted, "", "", 0, address});
}

void GuestCpu::OnReadTsc(uc_engine *, uint64_t address, uint32_t size, void *self) {
  GuestCpu &cpu = Of(self);
  cpu.pendingTsc_ = address + size;
  cpu.pendingTscp_ = size == sizeof(x64::kReadTscp);
}

// Just after a time-stamp counter read: its result is the guest's clock, not the host's.
void GuestCpu::OnAfterReadTsc(uc_engine *uc, uint64_t address, uint32_t, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.pendingTsc_ != address) return;
  cpu.pendingTsc_ = 0;
  cpu.Interacted();
  uint64_t value = cpu.CounterValue();
  uint64_t low = value & 0xFFFFFFFF, high = value >> 32, processor = 0;
  uc_reg_write(uc, UC_X86_REG_RAX, &low);
  uc_reg_write(uc, UC_X86_REG_RDX, &high);
  if (cpu.pendingTscp_) uc_reg_write(uc, UC_X86_REG_RCX, &processor);
}

uint32_t GuestCpu::OnSystemRegister(uc_engine *uc, uc_arm64_reg reg, const uc_arm64_cp_reg *cp, void *self) {
  GuestCpu &cpu = Of(self);
  aarch64::SystemRegister which{uint8_t(cp->op0), uint8_t(cp->op1), uint8_t(cp->crn), uint8_t(cp->crm), uint8_t(cp->op2)};
  uint64_t value;
  if (which == aarch64::kVirtualCount || which == aarch64::kPhysicalCount) {
    cpu.Interacted();
    value = cpu.CounterValue();
  } else if (which == aarch64::kCounterFrequency) {
    value = kCounterHz;
  } else if (which == aarch64::kZeroCacheLine) {
    // Zeroing a cache line of device memory takes an alignment fault on hardware.
    uint64_t address = 0;
    uc_reg_read(uc, reg, &address);
    if (cpu.devicePages_.count(address & ~(kPage - 1)) == 0 || cpu.stopped_) return 0;
    uint64_t pc = cpu.convention_.ProgramCounter();
    cpu.Abort({GuestCallEnd::Kind::kFault, "misaligned-mmio",
               "dc zva on device memory at " + Hex(address) + ": an alignment fault, as on hardware", address, pc});
    return 1;
  } else {
    return 0;
  }
  uc_reg_write(uc, reg, &value);
  return 1;
}

bool GuestCpu::OnUnmapped(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t, void *self) {
  GuestCpu &cpu = Of(self);
  const char *access = AccessName(type);
  GuestMemory::Span guard = GuestMemory::Get().stackGuard();
  if (!IsFetch(type) && guard.Holds(address, 1)) {
    cpu.FaultAtAccess("stack-overflow",
                      "the firmware stack (" + std::to_string(GuestMemory::kStackBytes / 1024) + " KiB) overflowed: a " +
                          std::to_string(size) + "-byte " + access + " at " + Hex(address) + ", " +
                          std::to_string(cpu.stackBottom_ - address) + " bytes below it",
                      address);
    return false;
  }
  std::string what = IsFetch(type) ? "a branch to unmapped memory"
                                   : "a " + std::to_string(size) + "-byte " + access + " of unmapped address " + Hex(address);
  cpu.FaultAtAccess("cpu-fault", what, address, IsFetch(type));
  return false;
}

bool GuestCpu::OnProtection(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t value, void *self) {
  GuestCpu &cpu = Of(self);
  if (cpu.devicePages_.count(address & ~(kPage - 1)) != 0) {
    return cpu.ServeDevice(type, address, unsigned(size), uint64_t(value));
  }
  for (const CheckedArea &area : cpu.checked_) {
    if (cpu.poolChecks_ && address >= area.begin && address < area.end) return cpu.CheckPool(type, address, unsigned(size));
  }
  std::string what;
  if (IsFetch(type)) {
    what = "a branch into data";
  } else {
    what = "a " + std::to_string(size) + "-byte " + AccessName(type) + " at " + Hex(address) + ", which ";
    what += IsWrite(type) ? "the page holds read-only (code, read-only data or the image's headers)"
                          : "the page does not allow";
  }
  cpu.FaultAtAccess("cpu-fault", what, address, IsFetch(type));
  return false;
}

bool GuestCpu::ServeDevice(uc_mem_type type, uint64_t address, unsigned size, uint64_t value) {
  if (stopped_ || host_ == nullptr) return false;
  if (IsFetch(type)) {
    FaultAtAccess("cpu-fault", "a branch into device memory", address, true);
    return false;
  }
  bool write = IsWrite(type);
  // The pieces of an access already served whole: nothing more reaches the device.
  if (split_.piecesLeft > 0 && address >= split_.begin && address + size <= split_.end) {
    split_.piecesLeft--;
    if (!write) {
      uint64_t page = address & ~(kPage - 1);
      std::memcpy(devicePages_[page]->bytes + (address - page), split_.bytes + (address - split_.begin), size);
    }
    return true;
  }
  // Device memory takes no unaligned access on AArch64: the access faults.
  if (arch_ == Arch::kAarch64 && address % size != 0) {
    FaultAtAccess("misaligned-mmio",
                  "a misaligned " + std::to_string(size) + "-byte access to device memory at " + Hex(address), address);
    return false;
  }
  if (debugger_ != nullptr && !watches_.empty()) WatchDevice(address, size, write);
  Interacted();
  uint64_t mask = size >= 8 ? ~0ull : (uint64_t(1) << (8 * size)) - 1;
  uint64_t page = address & ~(kPage - 1);
  size_t offset = address - page;
  if (write) {
    host_->MmioWrite(address, size, value & mask);
  } else {
    uint64_t read = host_->MmioRead(address, size) & mask;
    std::memcpy(devicePages_[page]->bytes + offset, &read, std::min<size_t>(size, kPage - offset));
    std::memcpy(&value, &read, sizeof(read));
  }
  // An access that runs over the end of the page reaches the processor's memory as two pieces
  // of its own width at aligned addresses: they get the bytes of this one.
  if (offset + size > kPage) {
    uint64_t first = address & ~uint64_t(size - 1);
    split_ = {first, first + 2 * uint64_t(size), {}, 2};
    std::memcpy(split_.bytes + (address - first), &value, size);
  }
  return true;
}

// The protection hook has just served the access; the library takes its bytes from the page.
uint64_t GuestCpu::OnDeviceRead(uc_engine *, uint64_t offset, unsigned size, void *page) {
  uint64_t value = 0;
  std::memcpy(&value, static_cast<const DevicePage *>(page)->bytes + offset, std::min<size_t>(size, kPage - offset));
  return value;
}

void GuestCpu::OnDeviceWrite(uc_engine *, uint64_t, unsigned, uint64_t, void *) {}

bool GuestCpu::CheckPool(uc_mem_type type, uint64_t address, unsigned size) {
  if (stopped_) return false;
  if (IsFetch(type)) {
    FaultAtAccess("cpu-fault", "a branch into data (pool)", address, true);
    return false;
  }
  if (host_ == nullptr) return true;
  std::string kind, detail;
  host_->CheckPoolAccess(address, size, IsWrite(type), kind, detail);
  if (kind.empty()) return true;
  FaultAtAccess(kind, detail, address);
  return false;
}

// The protection hook has checked the access; the library then moves its bytes through these.
uint64_t GuestCpu::OnPoolRead(uc_engine *, uint64_t offset, unsigned size, void *area) {
  uint64_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void *>(static_cast<CheckedArea *>(area)->begin + offset), size);
  return value;
}

void GuestCpu::OnPoolWrite(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *area) {
  std::memcpy(reinterpret_cast<void *>(static_cast<CheckedArea *>(area)->begin + offset), &value, size);
}

}  // namespace boardsim::cpu
