#include "uart16550.h"

namespace boardsim {

bool Uart16550::Read(uint64_t offset, unsigned width, uint64_t &value) {
  if (width != 1) return false;
  switch (offset) {
  case 0: value = dlab() ? dll_ : 0; return true;          // receive buffer is always empty
  case 1: value = dlab() ? dlm_ : ier_; return true;
  case 2: value = 0x01 | ((fcr_ & 1) ? 0xC0 : 0); return true;  // no interrupt pending
  case 3: value = lcr_; return true;
  case 4: value = mcr_; return true;
  case 5: value = stuck_ ? 0 : (kLsrThre | kLsrTemt); return true;
  case 6: value = 0; return true;
  case 7: value = scr_; return true;
  default: return false;
  }
}

bool Uart16550::Write(uint64_t offset, unsigned width, uint64_t value) {
  console_.Written(kConsoleName);
  if (width != 1) return false;
  uint8_t v = uint8_t(value);
  switch (offset) {
  case 0:
    if (dlab()) {
      dll_ = v;
      RecordWrite("dll", v);
    } else if (!stuck_) {
      console_.Send(v);
    }
    return true;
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
