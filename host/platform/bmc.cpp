/*
 * Decodes the OEM requests the firmware sends to the board's BMC and answers them with IPMI
 * completion codes. Keep only stores a request; Answer decodes it separately and passes it to the
 * event-record or DIMM-width handler. Both handlers write to the log behind log_, which may belong
 * to the caller and so outlive this object. Severity is not stored, but worked out from a record's
 * text on demand.
 */
#include "bmc.h"

#include <algorithm>
#include <cctype>

#include <platform/oem_ipmi.h>

namespace boardsim {
namespace {

// The OEM answer echoes the manufacturer number after the completion code.
std::vector<uint8_t> OemSuccess() {
  return {ipmi_completion::kNormal, OEM_IPMI_MANUFACTURER_BYTE0, OEM_IPMI_MANUFACTURER_BYTE1,
          OEM_IPMI_MANUFACTURER_BYTE2};
}

bool IsOemRequest(const BmcRequest &request) {
  const auto &d = request.data;
  return request.netfn == OEM_IPMI_NETFN && request.cmd == OEM_IPMI_COMMAND && d.size() >= OEM_IPMI_FRAMING_SIZE &&
         d[0] == OEM_IPMI_MANUFACTURER_BYTE0 && d[1] == OEM_IPMI_MANUFACTURER_BYTE1 &&
         d[2] == OEM_IPMI_MANUFACTURER_BYTE2;
}

// Event record request: framing, one reserved byte, then the text.
constexpr size_t kEventTextOffset = OEM_IPMI_FRAMING_SIZE + 1;
// DIMM width request: framing, the entry count, then 4 bytes per entry.
constexpr size_t kDimmEntriesOffset = OEM_IPMI_FRAMING_SIZE + 1;
constexpr size_t kDimmEntrySize = 4;

constexpr uint32_t kInformationalCode = 0x21700BE0;
constexpr uint32_t kErrorCode = 0x21700BE1;

}  // namespace

uint32_t Bmc::Keep(BmcRequest request) {
  log_->requests.push_back(std::move(request));
  return uint32_t(log_->requests.size());
}

// The length check in IsOemRequest must come first: it covers the subfunction read, provided that
// offset lies within the framing.
std::vector<uint8_t> Bmc::Answer(const BmcRequest &request, const ClockTime &now) {
  if (!IsOemRequest(request)) return {ipmi_completion::kInvalidCommand};
  switch (request.data[OEM_IPMI_SUBFUNCTION_OFFSET]) {
  case OEM_IPMI_SUBFUNCTION_EVENT_RECORD:
    return AddEventRecord(request.data, now);
  case OEM_IPMI_SUBFUNCTION_DIMM_WIDTH:
    return StoreDimmReport(request.data);
  default:
    return {ipmi_completion::kInvalidCommand};
  }
}

// Numbers follow the log's size, so removing records would make them repeat. A request ending at
// the reserved byte adds a record with empty text.
std::vector<uint8_t> Bmc::AddEventRecord(const std::vector<uint8_t> &data, const ClockTime &now) {
  if (data.size() < kEventTextOffset) return {ipmi_completion::kRequestLengthInvalid};
  BmcEventRecord record;
  record.number = uint32_t(log_->eventLog.size() + 1);
  record.time = now;
  record.text.assign(data.begin() + kEventTextOffset, data.end());
  log_->eventLog.push_back(std::move(record));
  return OemSuccess();
}

std::vector<uint8_t> Bmc::StoreDimmReport(const std::vector<uint8_t> &data) {
  if (data.size() < kDimmEntriesOffset) return {ipmi_completion::kRequestLengthInvalid};
  size_t count = data[OEM_IPMI_FRAMING_SIZE];
  // The length must match exactly: a count of 2 needs 8 bytes after the count byte. Checking
  // before the clear keeps the previous report when a request is malformed; a count of 0 empties
  // it.
  if (data.size() != kDimmEntriesOffset + count * kDimmEntrySize) return {ipmi_completion::kRequestLengthInvalid};
  log_->dimmReport.clear();
  for (size_t i = 0; i < count; i++) {
    const uint8_t *entry = &data[kDimmEntriesOffset + i * kDimmEntrySize];
    // The second byte packs two fields: 0x12 gives socket 1, channel 2. The fourth byte is not
    // kept.
    log_->dimmReport.push_back({entry[0], uint8_t(entry[1] >> 4), uint8_t(entry[1] & 0x0F), entry[2]});
  }
  return OemSuccess();
}

std::string EventRecordSeverity(const std::string &text) {
  static const std::string kTag = "EvtCode:";
  // With several tags in the text, the last one decides.
  size_t at = text.rfind(kTag);
  if (at == std::string::npos) return "Unknown";
  // Exactly eight hex digits; a record cut inside its code has no severity.
  std::string digits = text.substr(at + kTag.size(), 9);
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (digits.size() < 8 || !std::all_of(digits.begin(), digits.begin() + 8, isHex)) return "Unknown";
  // A ninth hex digit means a longer number, whose first eight digits must not pass for a code.
  if (digits.size() == 9 && isHex(digits[8])) return "Unknown";
  uint32_t code = uint32_t(std::stoul(digits.substr(0, 8), nullptr, 16));
  if (code == kInformationalCode) return "Info";
  if (code == kErrorCode) return "Error";
  return "Unknown";
}

}  // namespace boardsim
