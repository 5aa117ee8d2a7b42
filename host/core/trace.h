// The ordered record of what the firmware did: hardware accesses, service calls, BMC requests
// and pool operations, and on request the calls into the images' code with their times. Tests
// assert on it; users see it with --trace, and as a timeline with --timeline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace boardsim {

enum class TraceKind : uint8_t { MmioRead, MmioWrite, Service, PoolAllocate, PoolFree, Bmc, ImageCall };

// Which code of an image the platform calls: its entry point, an event's notify function, or
// another call into it (its unload function).
enum class ImageCallKind : uint8_t { kEntry, kNotify, kCallback };

// Which kinds of event a boot records: only what someone will read (the console's MMIO accesses
// alone are some 5000 events per boot). The events of a kind are the same whatever else is
// recorded beside them.
struct TraceKinds {
  bool mmio = true;
  bool services = true;  // boot, runtime and protocol services, with their call numbers
  bool pool = true;
  bool bmc = true;
  // The calls into the images' code, and the time each of them and each service call took: what
  // a timeline is drawn from. Not one of All(), the kinds --trace shows: it reads the clock
  // twice per call.
  bool timeline = false;
  static constexpr TraceKinds All() { return {}; }
  static constexpr TraceKinds None() { return {false, false, false, false, false}; }
};

struct TraceEvent {
  TraceKind kind;
  uint8_t width = 0;       // MMIO access width in bytes
  bool injected = false;   // service call failed on purpose
  int16_t image = -1;      // index of the calling image, -1 for the platform itself; for MMIO, the
                           // image whose code was running (see ImageCall)
  uint32_t number = 0;     // service call number (1-based, per service)
  uint32_t duration = 0;   // with the timeline: nanoseconds the call took (at most UINT32_MAX)
  uint64_t address = 0;    // MMIO address, pool block address; with the timeline, the steady
                           // clock's nanoseconds when a service call or image call began
  uint64_t value = 0;      // MMIO value, service status, pool size
  const char *name = "";   // service name (a string literal)
  // Bmc: `number` is the request's number in the BMC's request log (from 1), `value` the
  // transport's status.
  // MmioRead: `number` counts further reads, identical to this one and right after it, folded
  // into it (see Trace::kUnfoldedReads).
  // ImageCall: `image` is the image called, `number` its ImageCallKind; recorded only with the
  // timeline, where it comes before everything the call caused.
};
// `duration` sits in what was padding: a boot records thousands of events.
static_assert(sizeof(TraceEvent) == 40);

class Trace {
 public:
  // A polling loop that never sees what it waits for (a stuck UART) reads one register up to a
  // million times per byte: after this many identical reads in a row, further ones are counted
  // in the last one instead of each taking an event.
  static constexpr uint32_t kUnfoldedReads = 16;
  // What ServiceBegin returns when service calls are not recorded.
  static constexpr size_t kNotRecorded = SIZE_MAX;

  explicit Trace(TraceKinds kinds = TraceKinds::All()) : kinds_(kinds) {}
  const TraceKinds &kinds() const { return kinds_; }

  // MMIO accesses are the hot path (a console byte takes three), hence inline throughout.
  [[gnu::always_inline]] void MmioRead(uint8_t width, uint64_t address, uint64_t value) {
    if (!kinds_.mmio) return;
    uint32_t sameReads = 1;
    if (sameReads_ > 0) {
      TraceEvent &last = events_[count_ - 1];
      if (last.address == address && last.value == value && last.width == width) {
        if (sameReads_ >= kUnfoldedReads) {
          last.number++;
          return;
        }
        sameReads = sameReads_ + 1;
      }
    }
    TraceEvent &event = Append();
    event.kind = TraceKind::MmioRead;
    event.image = running_;
    event.width = width;
    event.address = address;
    event.value = value;
    sameReads_ = sameReads;
  }
  [[gnu::always_inline]] void MmioWrite(uint8_t width, uint64_t address, uint64_t value) {
    if (!kinds_.mmio) return;
    TraceEvent &event = Append();
    event.kind = TraceKind::MmioWrite;
    event.image = running_;
    event.width = width;
    event.address = address;
    event.value = value;
  }
  // Records a service call and returns its place, so that its status can be filled in when
  // the call returns (everything it caused is recorded in between).
  size_t ServiceBegin(const char *name, uint32_t number, int16_t image, bool injected) {
    if (!kinds_.services) {
      Skip();
      return kNotRecorded;
    }
    TraceEvent &event = Append();
    event.kind = TraceKind::Service;
    event.injected = injected;
    event.image = image;
    event.number = number;
    event.name = name;
    if (kinds_.timeline) event.address = Now();
    return count_ - 1;
  }
  void ServiceEnd(size_t at, uint64_t status) {
    if (at == kNotRecorded) return;
    events_[at].value = status;
    if (kinds_.timeline) Finish(events_[at]);
  }
  // The platform calls code of `image` (-1: the platform's own, such as its notify functions):
  // MMIO accesses until ImageCallEnd are that image's. Returns the place of the call in the trace
  // (kNotRecorded without the timeline) and, in `outer`, the image whose code ran before.
  size_t ImageCallBegin(int16_t image, ImageCallKind kind, int16_t &outer) {
    outer = running_;
    running_ = image;
    if (!kinds_.timeline) {
      Skip();
      return kNotRecorded;
    }
    TraceEvent &event = Append();
    event.kind = TraceKind::ImageCall;
    event.image = image;
    event.number = uint32_t(kind);
    event.address = Now();
    return count_ - 1;
  }
  void ImageCallEnd(size_t at, int16_t outer) {
    running_ = outer;
    Skip();  // reads after the call are another image's, never folded into those inside it
    if (at != kNotRecorded) Finish(events_[at]);
  }
  void Pool(bool allocate, int16_t image, uint64_t address, uint64_t size) {
    if (!kinds_.pool) return Skip();
    TraceEvent &event = Append();
    event.kind = allocate ? TraceKind::PoolAllocate : TraceKind::PoolFree;
    event.image = image;
    event.address = address;
    event.value = size;
  }
  void BmcRequest(int16_t image, uint32_t request, uint64_t status) {
    if (!kinds_.bmc) return Skip();
    TraceEvent &event = Append();
    event.kind = TraceKind::Bmc;
    event.image = image;
    event.number = request;
    event.value = status;
    event.name = "SendCommand";
  }
  std::span<const TraceEvent> events() const { return {events_.data(), count_}; }
  // Hands the recorded events over, leaving the trace empty.
  std::vector<TraceEvent> Take() {
    events_.resize(count_);
    count_ = slots_ = 0;
    sameReads_ = 0;
    return std::move(events_);
  }
  void Reserve(size_t n) { events_.reserve(n); }

 private:
  // Events are handed out from slots made ahead in batches, each slot an event with the
  // defaults of every field; the recorder stores only the fields it sets. Appending is then a
  // bounds check and a few stores: no growth code inline, and no whole event built elsewhere
  // and copied in, which would make the processor wait for those stores before loading them.
  [[gnu::always_inline]] TraceEvent &Append() {
    if (count_ == slots_) [[unlikely]] MakeSlots();
    sameReads_ = 0;
    return events_[count_++];
  }
  // An event of a kind not recorded still ends a run of identical MMIO reads, so the MMIO
  // events come out the same with or without the other kinds beside them.
  void Skip() { sameReads_ = 0; }
  static uint64_t Now() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  static void Finish(TraceEvent &event) {
    uint64_t took = Now() - event.address;
    event.duration = took > UINT32_MAX ? UINT32_MAX : uint32_t(took);
  }
  [[gnu::noinline]] void MakeSlots() {
    slots_ += kSlotBatch;
    events_.resize(slots_);
  }

  // Slots made at a time: small enough to stay in the cache until they are filled.
  static constexpr size_t kSlotBatch = 256;

  TraceKinds kinds_;
  std::vector<TraceEvent> events_;  // the first count_ are recorded, the rest are slots
  size_t count_ = 0;
  size_t slots_ = 0;  // events_.size(), kept apart for the bounds check
  // Identical MMIO reads recorded in a row at the end; 0 when the last event is no MMIO read.
  uint32_t sameReads_ = 0;
  int16_t running_ = -1;  // the image whose code runs now; -1 the platform's
};

// A call of the platform into an image's code, for as long as it lives: its MMIO accesses are
// the image's, and with the timeline the call is recorded with its time. Calls nest (a notify
// function runs inside a service an entry point called); each restores the one outside it.
class ImageCall {
 public:
  ImageCall(Trace &trace, int16_t image, ImageCallKind kind) : trace_(trace) {
    at_ = trace.ImageCallBegin(image, kind, outer_);
  }
  ~ImageCall() { trace_.ImageCallEnd(at_, outer_); }
  ImageCall(const ImageCall &) = delete;
  ImageCall &operator=(const ImageCall &) = delete;

 private:
  Trace &trace_;
  size_t at_;
  int16_t outer_;
};

}  // namespace boardsim
