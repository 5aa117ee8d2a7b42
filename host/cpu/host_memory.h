// The memory of this process as the kernel maps it: which pages are readable and writable.
// A guest may be handed a pointer to any data of the emulator (a service table, a protocol
// interface, a pool block); such a page is mapped into the guest at its own address when the
// guest first touches it, and only if the process itself can read and write it.
#pragma once

#include <cstdint>
#include <vector>

namespace boardsim::cpu {

class HostMemory {
 public:
  // Whether the page holding ADDRESS is readable and writable in this process. Reads the
  // kernel's map again when the one kept does not hold the address.
  bool Writable(uint64_t address);
  // Forgets the map kept: the next question reads it afresh.
  void Forget() { ranges_.clear(); }

 private:
  struct Range {
    uint64_t begin, end;
    bool writable;
  };
  void Read();
  const Range *Find(uint64_t address) const;
  std::vector<Range> ranges_;
};

}  // namespace boardsim::cpu
