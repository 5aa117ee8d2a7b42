// What boardsim knows of Debian's Unicorn 2.0.1 beyond the library's public API, used only
// where that very library is loaded:
//
// - Stores on the fast path. 2.0.1 compiles dirty-memory tracking out, so every guest store to
//   RAM takes the library's slow path, allocations and all. The library calls its internal TLB
//   fill (tlb_set_page_with_attrs_<arch>) through its PLT, so the definition in this program
//   runs instead: it calls the library's own and then marks the page dirty
//   (tlb_set_dirty_<arch>), as QEMU with dirty tracking does, unless the page may hold code that
//   a store could change. A store to a page the guest may not write still takes the slow path,
//   where the library checks the protection.
// - Exact fault places. After a faulting access 2.0.1 leaves the program counter at the start of
//   the translated block the access was in. The library's cpu_restore_state_<arch> finds the
//   faulting instruction from the return address into the translated code, which lies on the
//   stack of the hook that handles the access.
//
// With any other library (another version, or these symbols missing) both stay off: stores take
// the plain path, and fault places are what the library reports. BOARDSIM_CPU_PATH=plain turns
// the fast stores off on 2.0.1 too, so that both paths can be tested against each other.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registers.h"

namespace boardsim::cpu::internals {

// The loaded library, as "2.0.1".
std::string LibraryVersion();
// Whether the loaded library is the 2.0.1 whose internals are known here.
bool KnownLibrary();
// Whether guest stores take the fast path: the known library, and not turned off.
bool FastStores();
// One line for --version: the library and the path its stores take.
std::string Describe();

// What the TLB fill needs to know of an engine while it runs guest code.
struct EngineState {
  // The library's processor object, seen at the engine's first TLB fill.
  void *processor = nullptr;
  // Where the guest may store: only these pages go on the fast path. Every other page stays on
  // the slow path, where the library checks the protection. Sorted, disjoint [begin, end) ranges.
  std::vector<std::pair<uint64_t, uint64_t>> writable;
};

// The engine whose guest code runs on this thread, for as long as this lives.
class Running {
 public:
  explicit Running(EngineState &state);
  ~Running();
  Running(const Running &) = delete;
  Running &operator=(const Running &) = delete;

 private:
  EngineState *outer_;
};

// From inside a hook that handles a guest access: moves the engine's program counter to the
// instruction that made the access. False when the library's internals are unknown or the
// instruction cannot be found; the program counter then stays as the library left it.
bool RestoreExactPc(const EngineState &state, Arch arch);

}  // namespace boardsim::cpu::internals
