/*
 * Reserves one address range for what firmware may see, splits it into areas and hands out room in
 * them. The constructor either lays out every area or leaves error_ set, after which AllocateTable
 * and PlaceImage refuse. Boot objects count the boots in progress; when the count falls to zero,
 * Reset wipes and rewinds tables, pool and pages, while images stay until RemoveImage.
 */
#include "guest_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

namespace boardsim {

// Made once and never destroyed: caches of images kept in objects with static storage give their
// images back as the program ends, in whatever order those objects go.
GuestMemory &GuestMemory::Get() {
  static GuestMemory *memory = new GuestMemory;
  return *memory;
}

GuestMemory::GuestMemory() {
  // One layout, areas one after the other; the stack's guard is reserved but never usable.
  const uint64_t sizes[kAreas] = {0, kTablesBytes, kPoolBytes, kPagesBytes, kImagesBytes, kStackBytes + kPage};
  size_ = kStackGuardBytes;
  for (uint64_t bytes : sizes) size_ += bytes;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  // MAP_FIXED_NOREPLACE fails rather than replacing a mapping already there; the second mmap then
  // takes whatever address the system picks. PROT_NONE makes the whole range fault until an area
  // is opened below.
  void *at = mmap(reinterpret_cast<void *>(kPreferredBase), size_, PROT_NONE, flags | MAP_FIXED_NOREPLACE, -1, 0);
  if (at == MAP_FAILED) at = mmap(nullptr, size_, PROT_NONE, flags, -1, 0);
  if (at == MAP_FAILED) {
    error_ = std::string("no address space for guest memory: ") + std::strerror(errno);
    return;
  }
  base_ = reinterpret_cast<uint64_t>(at);
  uint64_t next = base_;
  for (size_t i = 1; i < kAreas; i++) {
    // Stepping over these bytes without an mprotect leaves them PROT_NONE, which is what makes
    // them a guard.
    if (Area(i) == Area::kStack) next += kStackGuardBytes;
    areas_[i] = {next, next + sizes[i]};
    if (mprotect(reinterpret_cast<void *>(next), sizes[i], PROT_READ | PROT_WRITE) != 0) {
      error_ = std::string("cannot make guest memory usable: ") + std::strerror(errno);
      return;
    }
    next += sizes[i];
  }
  tablesNext_ = area(Area::kTables).begin;
  pool_.Reset(area(Area::kPool).begin, area(Area::kPool).end);
  pages_.Reset(area(Area::kPages).begin, area(Area::kPages).end);
  images_.Reset(area(Area::kImages).begin, area(Area::kImages).end);
}

GuestMemory::Area GuestMemory::AreaOf(uint64_t address) const {
  for (size_t i = 1; i < kAreas; i++) {
    if (address >= areas_[i].begin && address < areas_[i].end) return Area(i);
  }
  return Area::kNone;
}

bool GuestMemory::Holds(uint64_t address, uint64_t size) const {
  Area found = AreaOf(address);
  return found != Area::kNone && area(found).Holds(address, size);
}

void *GuestMemory::AllocateTable(size_t size, size_t alignment) {
  Span tables = area(Area::kTables);
  // Rounds up to the alignment, which must be a power of two: an address ending in 0x11 with
  // alignment 16 moves to 0x20. A sum that wraps around comes out below tablesNext_ and is
  // refused.
  uint64_t at = (tablesNext_ + alignment - 1) & ~uint64_t(alignment - 1);
  if (!ready() || at < tablesNext_ || !tables.Holds(at, size)) return nullptr;
  tablesNext_ = at + size;
  return reinterpret_cast<void *>(at);  // zero: fresh from the system, or wiped by Reset
}

GuestMemory::Placement GuestMemory::PlaceImage(uint64_t size) {
  if (!ready()) return {};
  uint64_t address = images_.Allocate((size + kPage - 1) & ~(kPage - 1), kPage);
  if (address == 0) return {};
  placed_.insert(nextPlacement_);
  return {address, nextPlacement_++};
}

void GuestMemory::RemoveImage(const Placement &placement, uint64_t size) {
  // The size must be the one given to PlaceImage, so that both round to the same pages: 5000 bytes
  // become 8192.
  uint64_t pages = (size + kPage - 1) & ~(kPage - 1);
  std::memset(reinterpret_cast<void *>(placement.address), 0, pages);
  images_.Free(placement.address, pages);
  placed_.erase(placement.id);
}

GuestMemory::Boot::Boot() { Get().boots_++; }

GuestMemory::Boot::~Boot() {
  GuestMemory &memory = Get();
  if (--memory.boots_ == 0) memory.Reset();
}

void GuestMemory::Reset() {
  if (!ready()) return;
  Span tables = area(Area::kTables);
  std::memset(reinterpret_cast<void *>(tables.begin), 0, tablesNext_ - tables.begin);
  tablesNext_ = tables.begin;
  for (RangeAllocator *ranges : {&pool_, &pages_}) {
    Span span = ranges == &pool_ ? area(Area::kPool) : area(Area::kPages);
    // Wiping stops at the high-water mark, so the cost follows what was used, not the area's size.
    std::memset(reinterpret_cast<void *>(span.begin), 0, ranges->highWater() - span.begin);
    ranges->Reset(span.begin, span.end);
  }
}

}  // namespace boardsim
