#include "uart16550.h"

namespace boardsim {

bool Uart16550::Read(uint64_t offset, unsigned width, uint64_t &value) {
  // The console polls the line status before and after every byte: that read goes first.
  if (offset == 5 && width == 1) {
    value = stuck_ ? 0 : (kLsrThre | kLsrTemt);
    return true;
  }
  if (width != 1) return false;
  switch (offset) {
  case 0: value = dlab() ? dll_ : 0; return true;          // receive buffer is always empty
  case 1: value = dlab() ? dlm_ : ier_; return true;
  case 2: value = 0x01 | ((fcr_ & 1) ? 0xC0 : 0); return true;  // no interrupt pending
  case 3: value = lcr_; return true;
  case 4: value = mcr_; return true;
  case 6: value = 0; return true;
  case 7: value = scr_; return true;
  default: return false;
  }
}

bool Uart16550::Write(uint64_t offset, unsigned width, uint64_t value) {
  console_.Written(kConsoleName);
  if (width != 1) return false;
  // Every console byte is a write to the transmit holding register: that one goes first, and
  // the register bookkeeping of the others stays out of its way.
  if (offset == 0 && !dlab()) {
    if (!stuck_) console_.Send(uint8_t(value));
    return true;
  }
  return WriteRegister(offset, uint8_t(value));
}

bool Uart16550::WriteRegister(uint64_t offset, uint8_t v) {
  switch (offset) {
  case 0: dll_ = v; RecordWrite("dll", v); return true;  // DLAB set
  case 1:
    if (dlab()) {
      dlm_ = v;
      RecordWrite("dlm", v);
    } else {
      ier_ = v;
      RecordWrite("ier", v);
    }
    return true;
  case 2: fcr_ = v; RecordWrite("fcr", v); return true;
  case 3: lcr_ = v; RecordWrite("lcr", v); return true;
  case 4: mcr_ = v; RecordWrite("mcr", v); return true;
  case 7: scr_ = v; RecordWrite("scr", v); return true;
  default: return false;
  }
}

}  // namespace boardsim
