// The memory a driver may see. Everything the emulator hands firmware lives in one reservation
// of this process: the tables (system table, service tables, protocol interfaces, device paths,
// the HOB list, configuration tables), pool, pages, the shipped images and the firmware stack.
// The reservation sits at one fixed address when the system allows it, so every run places
// everything alike. A shipped image on the CPU emulator sees it at the same addresses as the
// emulator does, so a pointer passes unchanged both ways, and it sees nothing else of the
// process: not the emulator's own state, not its heap, not the CPU emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "range_allocator.h"

namespace boardsim {

class GuestMemory {
 public:
  enum class Area : uint8_t { kNone, kTables, kPool, kPages, kImages, kStack };
  static constexpr size_t kAreas = 6;

  struct Span {
    uint64_t begin = 0, end = 0;
    uint64_t size() const { return end - begin; }
    bool Holds(uint64_t address, uint64_t bytes) const {
      return address >= begin && address <= end && bytes <= end - address;
    }
  };

  // Where the reservation goes when nothing else of the process is there.
  static constexpr uint64_t kPreferredBase = 0x500000000000ull;
  static constexpr uint64_t kPage = 4096;
  static constexpr uint64_t kTablesBytes = 64ull << 20;
  // Pool and pages: room for drivers that allocate and use tens of MiB.
  static constexpr uint64_t kPoolBytes = 1ull << 30;
  static constexpr uint64_t kPagesBytes = 512ull << 20;
  static constexpr uint64_t kImagesBytes = 256ull << 20;
  // Below the firmware stack: never mapped for a driver, so a frame that runs past the stack's
  // bottom faults there, however large it is.
  static constexpr uint64_t kStackGuardBytes = 16ull << 20;
  // The firmware stack (DXE's size), and a page above its top from which a call's stack
  // arguments are read past the last one passed.
  static constexpr uint64_t kStackBytes = 128ull << 10;

  // The process's guest memory, reserved on first use.
  static GuestMemory &Get();

  bool ready() const { return error_.empty(); }
  const std::string &error() const { return error_; }
  Span area(Area area) const { return areas_[size_t(area)]; }
  // The firmware stack: [stack().begin, stack().begin + kStackBytes), plus the page above.
  Span stack() const { return area(Area::kStack); }
  Span stackGuard() const { return {stack().begin - kStackGuardBytes, stack().begin}; }
  // The area ADDRESS lies in; kNone outside guest memory.
  Area AreaOf(uint64_t address) const;
  // Whether [ADDRESS, ADDRESS + SIZE) lies inside one area.
  bool Holds(uint64_t address, uint64_t size) const;

  // Zeroed memory for the tables of the boots in progress, gone when the last of them ends;
  // nullptr when the area is full.
  void *AllocateTable(size_t size, size_t alignment = 16);
  // Address ranges of the pool and pages areas, for the boots in progress.
  RangeAllocator &pool() { return pool_; }
  RangeAllocator &pages() { return pages_; }
  // Room for a shipped image, kept across boots for as long as its loader keeps the image; an
  // address of 0 when the area is full. Each placement has an id of its own, so that memory an
  // image left and another took is told apart from the first image's.
  struct Placement {
    uint64_t address = 0, id = 0;
  };
  Placement PlaceImage(uint64_t size);
  void RemoveImage(const Placement &placement, uint64_t size);
  bool IsPlaced(uint64_t id) const { return placed_.count(id) != 0; }

  // A boot holds the tables, pool and pages from its start to its end. When the last boot ends,
  // what it used is zeroed, as fresh memory is, and handed out afresh from the start, so every
  // boot of a process sees the same addresses and the same bytes as the first.
  class Boot {
   public:
    Boot();
    ~Boot();
    Boot(const Boot &) = delete;
    Boot &operator=(const Boot &) = delete;
  };

 private:
  GuestMemory();
  void Reset();

  std::string error_;
  uint64_t base_ = 0, size_ = 0;
  Span areas_[kAreas];
  uint64_t tablesNext_ = 0;
  RangeAllocator pool_, pages_, images_;
  std::set<uint64_t> placed_;
  uint64_t nextPlacement_ = 1;
  int boots_ = 0;
};

}  // namespace boardsim
