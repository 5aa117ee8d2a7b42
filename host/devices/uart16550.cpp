#include "uart16550.h"

namespace boardsim {

uint64_t Uart16550::Read(uint64_t offset, unsigned width) {
  // The console polls the line status before and after every byte: that read goes first.
  if (offset == 5 && width == 1) return stuck_ ? 0 : (kLsrThre | kLsrTemt);
  if (width != 1) return Refuse(false, offset, width);
  switch (offset) {
  case 0: return dlab() ? dll_ : 0;  // receive buffer is always empty
  case 1: return dlab() ? dlm_ : ier_;
  case 2: return 0x01 | ((fcr_ & 1) ? 0xC0 : 0);  // no interrupt pending
  case 3: return lcr_;
  case 4: return mcr_;
  case 6: return 0;
  case 7: return scr_;
  default: return Refuse(false, offset, width);
  }
}

void Uart16550::Write(uint64_t offset, unsigned width, uint64_t value) {
  console_.Written(kConsoleName);
  if (width != 1) {
    Refuse(true, offset, width);
    return;
  }
  // Every console byte is a write to the transmit holding register: that one goes first, and
  // the register bookkeeping of the others stays out of its way.
  if (offset == 0 && !dlab()) {
    if (!stuck_) console_.Send(uint8_t(value));
    return;
  }
  WriteRegister(offset, uint8_t(value));
}

void Uart16550::WriteRegister(uint64_t offset, uint8_t v) {
  switch (offset) {
  case 0: dll_ = v; RecordWrite("dll", v); return;  // DLAB set
  case 1:
    if (dlab()) {
      dlm_ = v;
      RecordWrite("dlm", v);
    } else {
      ier_ = v;
      RecordWrite("ier", v);
    }
    return;
  case 2: fcr_ = v; RecordWrite("fcr", v); return;
  case 3: lcr_ = v; RecordWrite("lcr", v); return;
  case 4: mcr_ = v; RecordWrite("mcr", v); return;
  case 7: scr_ = v; RecordWrite("scr", v); return;
  default: Refuse(true, offset, 1); return;
  }
}

}  // namespace boardsim
