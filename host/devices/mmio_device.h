// A device on the MMIO bus: a window of physical addresses and what reads and writes do there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace boardsim {

class MmioBus;

// How reports key the registers the firmware wrote; one rule per kind of device, fixed by the
// report format:
//   kOffset:  a register file at fixed offsets (PL011, CPLD): the offset in the window, "0x2c";
//   kName:    the 16550: the register's name ("lcr", "dll"), since the divisor latch puts two
//             registers at one offset;
//   kAddress: memory-like words and blocks (GPIO and other memory words, the platform
//             information block): the absolute address, "0x700a0f812c4".
// Offsets and addresses are written in lower-case hex with "0x".
enum class RegisterKeys { kOffset, kName, kAddress };

std::string HexKey(uint64_t value);

class MmioDevice {
 public:
  MmioDevice(uint64_t base, uint64_t size, RegisterKeys keys = RegisterKeys::kOffset)
      : base_(base), size_(size), keys_(keys) {}
  virtual ~MmioDevice() = default;

  uint64_t base() const { return base_; }
  uint64_t size() const { return size_; }
  // Short name used for the device in reports ("pl011", "cpld", ...).
  virtual const char *name() const = 0;

  // Offsets are relative to base; width is 1, 2, 4 or 8 bytes. An access the device does not
  // answer (no register there, a width it does not take) it refuses: Read then gives all ones
  // of the width. The device reports its refusals itself, so the bus hands an access over and
  // is done with it: a console poll is then a call and a return.
  virtual uint64_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint64_t value) = 0;

  // Read and Write as plain functions. The bus keeps them beside the device it found last, so
  // a device polled over and over (a console UART) is called without looking its functions up
  // each time. By default they make the virtual calls; a device on the console's path gives
  // its own with DirectEntries<ItsClass>().
  struct Entries {
    uint64_t (*read)(MmioDevice &device, uint64_t offset, unsigned width);
    void (*write)(MmioDevice &device, uint64_t offset, unsigned width, uint64_t value);
  };
  virtual Entries entries() {
    return {[](MmioDevice &d, uint64_t o, unsigned w) { return d.Read(o, w); },
            [](MmioDevice &d, uint64_t o, unsigned w, uint64_t v) { d.Write(o, w, v); }};
  }

  // Accesses refused so far.
  uint64_t refusals() const { return refusals_; }

  // The final value of every register the firmware wrote, keyed as reports show them.
  const std::map<std::string, uint64_t> &written() const { return written_; }
  // The key of the register at `offset` under this device's rule (kOffset and kAddress).
  std::string KeyAt(uint64_t offset) const { return HexKey(keys_ == RegisterKeys::kAddress ? base_ + offset : offset); }

 protected:
  template <typename Device> static Entries DirectEntries() {
    return {[](MmioDevice &d, uint64_t o, unsigned w) { return static_cast<Device &>(d).Device::Read(o, w); },
            [](MmioDevice &d, uint64_t o, unsigned w, uint64_t v) { static_cast<Device &>(d).Device::Write(o, w, v); }};
  }

  // Refuses an access: counts it, reports it to the bus the device is on, and gives what a
  // refused read reads as.
  uint64_t Refuse(bool write, uint64_t offset, unsigned width);

  // A write to the register at `offset`, keyed by the device's rule.
  void RecordWrite(uint64_t offset, uint64_t value) { written_[KeyAt(offset)] = value; }
  // A write to a register known by name (the kName rule).
  void RecordWrite(const std::string &name, uint64_t value) { written_[name] = value; }

 private:
  friend class MmioBus;

  uint64_t base_;
  uint64_t size_;
  RegisterKeys keys_;
  std::map<std::string, uint64_t> written_;
  MmioBus *bus_ = nullptr;  // set when the device is added to a bus
  uint64_t refusals_ = 0;
};

// What a read no device answers gives: all ones of the access width.
inline uint64_t AllOnes(unsigned width) { return width >= 8 ? ~0ull : ((1ull << (8 * width)) - 1); }

}  // namespace boardsim
