// A device on the MMIO bus: a window of physical addresses and what reads and writes do there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace boardsim {

class MmioDevice {
 public:
  MmioDevice(uint64_t base, uint64_t size) : base_(base), size_(size) {}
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

 protected:
  void RecordWrite(const std::string &key, uint64_t value) { written_[key] = value; }

 private:
  uint64_t base_;
  uint64_t size_;
  std::map<std::string, uint64_t> written_;
};

std::string HexKey(uint64_t value);

}  // namespace boardsim
