// The ordered record of what the firmware did: hardware accesses, service calls, BMC requests
// and pool operations. Tests assert on it; users see it with --trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

enum class TraceKind : uint8_t { MmioRead, MmioWrite, Service, PoolAllocate, PoolFree, Bmc };

struct TraceEvent {
  TraceKind kind;
  uint8_t width = 0;       // MMIO access width in bytes
  bool injected = false;   // service call failed on purpose
  int16_t image = -1;      // index of the calling image, -1 for the platform itself
  uint32_t number = 0;     // service call number (1-based, per service)
  uint64_t address = 0;    // MMIO address, pool block address
  uint64_t value = 0;      // MMIO value, service status, pool size
  const char *name = "";   // service name (a string literal)
  // Bmc: `number` is the request's number in the BMC's request log (from 1), `value` the
  // transport's status.
  // MmioRead: `number` counts further reads, identical to this one and right after it, folded
  // into it (see Trace::kUnfoldedReads).
};

class Trace {
 public:
  // A polling loop that never sees what it waits for (a stuck UART) reads one register up to a
  // million times per byte: after this many identical reads in a row, further ones are counted
  // in the last one instead of each taking an event.
  static constexpr uint32_t kUnfoldedReads = 16;

  void Mmio(bool write, uint8_t width, uint64_t address, uint64_t value) {
    if (!write && !events_.empty()) {
      TraceEvent &last = events_.back();
      bool same = last.kind == TraceKind::MmioRead && last.width == width && last.address == address &&
                  last.value == value;
      if (same && sameReads_ >= kUnfoldedReads) {
        last.number++;
        return;
      }
      sameReads_ = same ? sameReads_ + 1 : 1;
    } else {
      sameReads_ = write ? 0 : 1;
    }
    events_.push_back({write ? TraceKind::MmioWrite : TraceKind::MmioRead, width, false, -1, 0, address, value, ""});
  }
  // Records a service call and returns its place, so that its status can be filled in when
  // the call returns (everything it caused is recorded in between).
  size_t ServiceBegin(const char *name, uint32_t number, int16_t image, bool injected) {
    events_.push_back({TraceKind::Service, 0, injected, image, number, 0, 0, name});
    return events_.size() - 1;
  }
  void ServiceEnd(size_t at, uint64_t status) { events_[at].value = status; }
  void Pool(bool allocate, int16_t image, uint64_t address, uint64_t size) {
    events_.push_back({allocate ? TraceKind::PoolAllocate : TraceKind::PoolFree, 0, false, image, 0, address, size, ""});
  }
  void BmcRequest(int16_t image, uint32_t request, uint64_t status) {
    events_.push_back({TraceKind::Bmc, 0, false, image, request, 0, status, "SendCommand"});
  }
  const std::vector<TraceEvent> &events() const { return events_; }
  // Hands the recorded events over, leaving the trace empty.
  std::vector<TraceEvent> Take() { return std::move(events_); }
  void Reserve(size_t n) { events_.reserve(n); }

 private:
  std::vector<TraceEvent> events_;
  uint32_t sameReads_ = 0;  // identical MMIO reads recorded in a row at the end of events_
};

}  // namespace boardsim
