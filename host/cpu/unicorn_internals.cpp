#include "unicorn_internals.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unicorn/unicorn.h>

namespace boardsim::cpu::internals {
namespace {

// The internal functions used, by architecture. Each is called only on the known library, with
// the arguments its 2.0.1 declaration takes.
using TlbFill = void (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
using SetDirty = void (*)(void *processor, uint64_t address);
using RestoreState = bool (*)(void *processor, uintptr_t hostReturnAddress, bool willExit);

struct Library {
  bool known = false;
  bool fastStores = false;
  TlbFill fill[2] = {};
  SetDirty setDirty[2] = {};
  RestoreState restore[2] = {};
};

const char *const kFill[2] = {"tlb_set_page_with_attrs_aarch64", "tlb_set_page_with_attrs_x86_64"};
const char *const kSetDirty[2] = {"tlb_set_dirty_aarch64", "tlb_set_dirty_x86_64"};
const char *const kRestore[2] = {"cpu_restore_state_aarch64", "cpu_restore_state_x86_64"};

const Library &Loaded() {
  static const Library library = [] {
    Library found;
    unsigned major = 0, minor = 0;
    unsigned whole = uc_version(&major, &minor);
    unsigned patch = (whole >> 8) & 0xFF;
    bool version = major == 2 && minor == 0 && patch == 1;
    bool symbols = true;
    for (int arch = 0; arch < 2; arch++) {
      found.fill[arch] = reinterpret_cast<TlbFill>(dlsym(RTLD_NEXT, kFill[arch]));
      found.setDirty[arch] = reinterpret_cast<SetDirty>(dlsym(RTLD_DEFAULT, kSetDirty[arch]));
      found.restore[arch] = reinterpret_cast<RestoreState>(dlsym(RTLD_DEFAULT, kRestore[arch]));
      symbols = symbols && found.fill[arch] != nullptr && found.setDirty[arch] != nullptr &&
                found.restore[arch] != nullptr;
    }
    found.known = version && symbols;
    const char *path = std::getenv("BOARDSIM_CPU_PATH");
    found.fastStores = found.known && !(path != nullptr && std::strcmp(path, "plain") == 0);
    return found;
  }();
  return library;
}

thread_local EngineState *running = nullptr;

bool Writable(const EngineState &state, uint64_t page) {
  auto it = std::upper_bound(state.writable.begin(), state.writable.end(), std::make_pair(page, UINT64_MAX));
  return it != state.writable.begin() && page < std::prev(it)->second;
}

// The library's TLB fill, with the page marked dirty after it. The arguments are passed on as
// they came, whatever the library's declaration, so that an unknown library is served as if
// this function were not here.
void FillTlb(int arch, uint64_t processor, uint64_t address, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5,
             uint64_t a6, uint64_t a7) {
  const Library &library = Loaded();
  TlbFill fill = library.fill[arch];
  if (fill == nullptr) fill = reinterpret_cast<TlbFill>(dlsym(RTLD_NEXT, kFill[arch]));
  fill(processor, address, a2, a3, a4, a5, a6, a7);
  if (!library.known || running == nullptr) return;
  running->processor = reinterpret_cast<void *>(processor);
  if (library.fastStores && Writable(*running, address & ~uint64_t(4095))) {
    library.setDirty[arch](reinterpret_cast<void *>(processor), address);
  }
}

// The top of this thread's stack, where the scan for the return address stops.
uintptr_t StackTop() {
  thread_local uintptr_t top = [] {
    pthread_attr_t attributes;
    void *base = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstack(&attributes, &base, &size);
      pthread_attr_destroy(&attributes);
    }
    return reinterpret_cast<uintptr_t>(base) + size;
  }();
  return top;
}

}  // namespace

std::string LibraryVersion() {
  unsigned major = 0, minor = 0;
  unsigned whole = uc_version(&major, &minor);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string((whole >> 8) & 0xFF);
}

bool KnownLibrary() { return Loaded().known; }
bool FastStores() { return Loaded().fastStores; }

std::string Describe() {
  std::string text = "Unicorn " + LibraryVersion() + ", guest stores on the ";
  text += FastStores() ? "fast path" : "plain path";
  if (!KnownLibrary()) text += " (a library whose internals boardsim does not know)";
  return text;
}

Running::Running(EngineState &state) : outer_(running) { running = &state; }
Running::~Running() { running = outer_; }

// Reads the words of the stack above this frame, which belong to the callers' frames: the
// sanitizer would take that for an overflow.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address"), noinline))
#endif
bool RestoreExactPc(const EngineState &state, Arch arch) {
  const Library &library = Loaded();
  if (!library.known || state.processor == nullptr) return false;
  RestoreState restore = library.restore[arch == Arch::kAarch64 ? 0 : 1];
  // The nearest word above this frame that is a return address into translated code is the one
  // of the helper that is handling the access; the library tells such words from any other. The
  // scan starts at the machine's own stack pointer: with the sanitizer's fake stacks a frame's
  // address may lie elsewhere, but return addresses never do.
  const uintptr_t *word;
#if defined(__x86_64__)
  __asm__ volatile("mov %%rsp, %0" : "=r"(word));
#elif defined(__aarch64__)
  __asm__ volatile("mov %0, sp" : "=r"(word));
#else
  word = static_cast<const uintptr_t *>(__builtin_frame_address(0));
#endif
  const uintptr_t *top = reinterpret_cast<const uintptr_t *>(StackTop());
  constexpr int kMostWords = 8192;
  for (int i = 0; i < kMostWords && word + i < top; i++) {
    if (restore(state.processor, word[i], false)) return true;
  }
  return false;
}

}  // namespace boardsim::cpu::internals

// The library's TLB fills land here (see above).
extern "C" __attribute__((visibility("default"))) void tlb_set_page_with_attrs_aarch64(
    uint64_t processor, uint64_t address, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
    uint64_t a7) {
  boardsim::cpu::internals::FillTlb(0, processor, address, a2, a3, a4, a5, a6, a7);
}

extern "C" __attribute__((visibility("default"))) void tlb_set_page_with_attrs_x86_64(
    uint64_t processor, uint64_t address, uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
    uint64_t a7) {
  boardsim::cpu::internals::FillTlb(1, processor, address, a2, a3, a4, a5, a6, a7);
}
