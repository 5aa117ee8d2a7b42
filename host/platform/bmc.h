// The board's BMC as far as the firmware talks to it: it decodes the OEM requests, keeps a text
// event log and the last DIMM width report, and remembers every request it was handed. Its
// state outlives a reset of the host, as a real BMC's does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../board/board_config.h"

namespace boardsim {

// IPMI completion codes the model answers with.
namespace ipmi_completion {
inline constexpr uint8_t kNormal = 0x00;
inline constexpr uint8_t kInvalidCommand = 0xC1;
inline constexpr uint8_t kRequestLengthInvalid = 0xC7;
}  // namespace ipmi_completion

struct BmcRequest {
  uint8_t netfn = 0;
  uint8_t lun = 0;
  uint8_t cmd = 0;
  std::vector<uint8_t> data;
};

struct BmcEventRecord {
  uint32_t number = 0;  // record number, from 1
  ClockTime time;       // the BMC's clock when the record arrived
  std::string text;     // exactly the bytes received
};

struct DimmWidthEntry {
  uint8_t width = 0;
  uint8_t socket = 0;
  uint8_t channel = 0;
  uint8_t slot = 0;
};

struct BmcLog {
  std::vector<BmcRequest> requests;       // every request handed to the transport, in order
  std::vector<BmcEventRecord> eventLog;   // text records, oldest first
  std::vector<DimmWidthEntry> dimmReport; // the last DIMM width report
};

class Bmc {
 public:
  // A BMC with a log of its own, or one that keeps its log where a reset of the host cannot
  // reach it.
  Bmc() : log_(&own_) {}
  explicit Bmc(BmcLog &log) : log_(&log) {}
  Bmc(const Bmc &) = delete;
  Bmc &operator=(const Bmc &) = delete;

  // Keeps a request as the transport received it; returns its number, from 1.
  uint32_t Keep(BmcRequest request);
  // Acts on a kept request and returns the response, completion code first. `now` stamps an
  // event record.
  std::vector<uint8_t> Answer(const BmcRequest &request, const ClockTime &now);

  BmcLog &log() { return *log_; }
  const BmcLog &log() const { return *log_; }

 private:
  std::vector<uint8_t> AddEventRecord(const std::vector<uint8_t> &data, const ClockTime &now);
  std::vector<uint8_t> StoreDimmReport(const std::vector<uint8_t> &data);

  BmcLog own_;
  BmcLog *log_;
};

// Severity of an event record, taken from its event code: "Info", "Error", or "Unknown" for a
// code this platform does not use or a record without one.
std::string EventRecordSeverity(const std::string &text);

}  // namespace boardsim
