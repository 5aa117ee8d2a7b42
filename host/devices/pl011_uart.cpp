/*
 * Queues bytes written to the data register and passes them to the console once the control
 * register allows it. Accepted writes end in Drain, so waiting bytes leave with the write that
 * enables the UART.
 */
#include "pl011_uart.h"

namespace boardsim {

void Pl011Uart::Drain() {
  // Both bits are needed: the reset value 0x300 has kCrTxe but not kCrUarten, so bytes wait at
  // first.
  if (stuck_ || (cr_ & (kCrUarten | kCrTxe)) != (kCrUarten | kCrTxe)) return;
  for (uint8_t byte : fifo_) console_.Send(byte);
  fifo_.clear();
}

uint64_t Pl011Uart::Read(uint64_t offset, unsigned width) {
  if (width != 4 && !(offset == kDR && width == 1)) return Refuse(false, offset, width);
  switch (offset) {
  case kDR: return 0;  // nothing is ever received
  case kECR: return 0;
  // An empty FIFO reads 0x90; one byte held at depth 1 reads 0x30.
  case kFR: return kFrRxfe | (fifo_.empty() ? kFrTxfe : 0) | (fifo_.size() >= FifoDepth() ? kFrTxff : 0);
  case kIBRD: return ibrd_;
  case kFBRD: return fbrd_;
  case kLCRH: return lcr_h_;
  case kCR: return cr_;
  default: return Refuse(false, offset, width);
  }
}

void Pl011Uart::Write(uint64_t offset, unsigned width, uint64_t value) {
  console_.Written(kConsoleName);
  if (width != 4 && !(offset == kDR && width == 1)) {
    Refuse(true, offset, width);
    return;
  }
  uint32_t v = uint32_t(value);
  switch (offset) {
  case kDR:
    // A full FIFO drops what is written, as the part does.
    if (fifo_.size() < FifoDepth()) fifo_.push_back(uint8_t(v));
    // Returns before RecordWrite, so data bytes do not appear among the written registers.
    Drain();
    return;
  case kECR: break;
  case kIBRD: ibrd_ = v & 0xFFFF; break;
  case kFBRD: fbrd_ = v & 0x3F; break;
  case kLCRH: lcr_h_ = v & 0xFF; break;
  case kCR: cr_ = v & 0xFF87; break;
  default:
    Refuse(true, offset, width);
    return;
  }
  RecordWrite(offset, v);
  Drain();
}

}  // namespace boardsim
