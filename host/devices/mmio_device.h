// A device on the MMIO bus: a window of physical addresses and what reads and writes do there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace boardsim {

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

  // Offsets are relative to base; width is 1, 2, 4 or 8 bytes. Returns false when the
  // device does not answer an access of that width at that offset.
  virtual bool Read(uint64_t offset, unsigned width, uint64_t &value) = 0;
  virtual bool Write(uint64_t offset, unsigned width, uint64_t value) = 0;

  // The final value of every register the firmware wrote, keyed as reports show them.
  const std::map<std::string, uint64_t> &written() const { return written_; }
  // The key of the register at `offset` under this device's rule (kOffset and kAddress).
  std::string KeyAt(uint64_t offset) const { return HexKey(keys_ == RegisterKeys::kAddress ? base_ + offset : offset); }

 protected:
  // A write to the register at `offset`, keyed by the device's rule.
  void RecordWrite(uint64_t offset, uint64_t value) { written_[KeyAt(offset)] = value; }
  // A write to a register known by name (the kName rule).
  void RecordWrite(const std::string &name, uint64_t value) { written_[name] = value; }

 private:
  uint64_t base_;
  uint64_t size_;
  RegisterKeys keys_;
  std::map<std::string, uint64_t> written_;
};

}  // namespace boardsim
