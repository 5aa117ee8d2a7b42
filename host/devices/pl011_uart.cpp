#include "pl011_uart.h"

namespace boardsim {

void Pl011Uart::Drain() {
  if (stuck_ || (cr_ & (kCrUarten | kCrTxe)) != (kCrUarten | kCrTxe)) return;
  for (uint8_t byte : fifo_) console_.Send(byte);
  fifo_.clear();
}

bool Pl011Uart::Read(uint64_t offset, unsigned width, uint64_t &value) {
  if (width != 4 && !(offset == kDR && width == 1)) return false;
  switch (offset) {
  case kDR: value = 0; return true;  // nothing is ever received
  case kECR: value = 0; return true;
  case kFR:
    value = kFrRxfe | (fifo_.empty() ? kFrTxfe : 0) | (fifo_.size() >= FifoDepth() ? kFrTxff : 0);
    return true;
  case kIBRD: value = ibrd_; return true;
  case kFBRD: value = fbrd_; return true;
  case kLCRH: value = lcr_h_; return true;
  case kCR: value = cr_; return true;
  default: return false;
  }
}

bool Pl011Uart::Write(uint64_t offset, unsigned width, uint64_t value) {
  console_.Written(kConsoleName);
  if (width != 4 && !(offset == kDR && width == 1)) return false;
  uint32_t v = uint32_t(value);
  switch (offset) {
  case kDR:
    // A full FIFO drops what is written, as the part does.
    if (fifo_.size() < FifoDepth()) fifo_.push_back(uint8_t(v));
    Drain();
    return true;
  case kECR: break;
  case kIBRD: ibrd_ = v & 0xFFFF; break;
  case kFBRD: fbrd_ = v & 0x3F; break;
  case kLCRH: lcr_h_ = v & 0xFF; break;
  case kCR: cr_ = v & 0xFF87; break;
  default: return false;
  }
  RecordWrite(offset, v);
  Drain();
  return true;
}

}  // namespace boardsim
