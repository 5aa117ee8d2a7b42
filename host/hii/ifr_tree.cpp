/*
 * Turns the flat opcode stream of a forms package into nested lists by keeping a stack of the
 * lists being filled: a scoped opcode pushes its own child list, an end opcode pops it. Each
 * opcode is measured against the minimum length for its kind before it is kept, which is what lets
 * U16 and U8 later read fields at fixed offsets without reporting a failure. After a refusal the
 * output still holds the part decoded so far, so callers must go by the return value.
 */
#include "ifr_tree.h"

#include <cstdio>
#include <string>

#include <uefi/ifr.h>

namespace boardsim::hii {
namespace {

// The 2-byte opcode header plus the question header; for numeric and one-of opcodes the flags byte
// that gives the value width follows directly.
constexpr size_t kQuestionHeader = 2 + sizeof(EFI_IFR_QUESTION_HEADER);

// Bytes of a typed value (one-of options, defaults); 0 for types whose size varies.
size_t ValueSize(uint8_t type) {
  switch (type) {
  case EFI_IFR_TYPE_NUM_SIZE_8:
  case EFI_IFR_TYPE_BOOLEAN:
    return 1;
  case EFI_IFR_TYPE_NUM_SIZE_16:
  case EFI_IFR_TYPE_STRING:
  case EFI_IFR_TYPE_ACTION:
    return 2;
  case EFI_IFR_TYPE_TIME:
    return 3;
  case EFI_IFR_TYPE_NUM_SIZE_32:
  case EFI_IFR_TYPE_DATE:
    return 4;
  case EFI_IFR_TYPE_NUM_SIZE_64:
    return 8;
  case EFI_IFR_TYPE_REF:
    return sizeof(EFI_HII_REF);
  default:
    return 0;
  }
}

}  // namespace

size_t MinimumOpLength(const uint8_t *op, size_t available) {
  // A selector byte beyond the opcode reads as 0. The resulting minimum still exceeds the
  // available length, so a truncated opcode is refused without reading past it.
  auto byteAt = [&](size_t at) -> size_t { return at < available ? op[at] : 0; };
  switch (op[0]) {
  case EFI_IFR_FORM_SET_OP:
    return sizeof(EFI_IFR_FORM_SET) + (byteAt(22) & 0x3) * sizeof(EFI_GUID);
  case EFI_IFR_FORM_OP:
    return sizeof(EFI_IFR_FORM);
  case EFI_IFR_SUBTITLE_OP:
    return sizeof(EFI_IFR_SUBTITLE);
  case EFI_IFR_TEXT_OP:
    return sizeof(EFI_IFR_TEXT);
  case EFI_IFR_NUMERIC_OP:
  case EFI_IFR_ONE_OF_OP: {
    size_t width = size_t(1) << (byteAt(kQuestionHeader) & EFI_IFR_NUMERIC_SIZE);
    // One flags byte, then minimum, maximum and step at the same width: width bits of 2 mean 4
    // bytes each, so 12 bytes follow the flags.
    return kQuestionHeader + 1 + 3 * width;
  }
  case EFI_IFR_CHECKBOX_OP:
    return sizeof(EFI_IFR_CHECKBOX);
  case EFI_IFR_REF_OP:
  case EFI_IFR_ACTION_OP:
  case EFI_IFR_DATE_OP:
  case EFI_IFR_TIME_OP:
  case EFI_IFR_ORDERED_LIST_OP:
  case EFI_IFR_RESET_BUTTON_OP:
    return kQuestionHeader;
  case EFI_IFR_STRING_OP:
    return sizeof(EFI_IFR_STRING);
  case EFI_IFR_PASSWORD_OP:
    return sizeof(EFI_IFR_PASSWORD);
  case EFI_IFR_ONE_OF_OPTION_OP:
    return offsetof(EFI_IFR_ONE_OF_OPTION, Value) + ValueSize(uint8_t(byteAt(5)));
  case EFI_IFR_DEFAULT_OP:
    return offsetof(EFI_IFR_DEFAULT, Value) + ValueSize(uint8_t(byteAt(4)));
  case EFI_IFR_DEFAULTSTORE_OP:
    return sizeof(EFI_IFR_DEFAULTSTORE);
  case EFI_IFR_VARSTORE_OP:
    return offsetof(EFI_IFR_VARSTORE, Name) + 1;
  case EFI_IFR_VARSTORE_EFI_OP:
    return offsetof(EFI_IFR_VARSTORE_EFI, Name) + 1;
  case EFI_IFR_EQ_ID_VAL_OP:
    return sizeof(EFI_IFR_EQ_ID_VAL);
  case EFI_IFR_EQ_ID_ID_OP:
    return sizeof(EFI_IFR_EQ_ID_ID);
  case EFI_IFR_EQ_ID_VAL_LIST_OP:
    // The count is a little-endian 16-bit number and each entry takes 2 bytes, so a list of three
    // values needs 6 bytes after the fixed part.
    return offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList) + 2 * (byteAt(4) | (byteAt(5) << 8));
  case EFI_IFR_QUESTION_REF1_OP:
    return sizeof(EFI_IFR_QUESTION_REF1);
  case EFI_IFR_UINT8_OP:
    return sizeof(EFI_IFR_UINT8);
  case EFI_IFR_UINT16_OP:
    return sizeof(EFI_IFR_UINT16);
  case EFI_IFR_UINT32_OP:
    return sizeof(EFI_IFR_UINT32);
  case EFI_IFR_UINT64_OP:
    return sizeof(EFI_IFR_UINT64);
  case EFI_IFR_GUID_OP:
    return 2 + sizeof(EFI_GUID);
  default:
    return sizeof(EFI_IFR_OP_HEADER);
  }
}

// The offset must lie within the length checked for this opcode kind, because the success of the
// read is not passed on.
uint16_t IfrOp::U16(size_t at) const {
  uint16_t value = 0;
  Fields().U16(at, value);
  return value;
}

uint8_t IfrOp::U8(size_t at) const {
  uint8_t value = 0;
  Fields().U8(at, value);
  return value;
}

bool DecodeFormsPackage(std::span<const uint8_t> package, FormsPackage &out, DecodeError &error) {
  out = {};
  // Holds one entry more than the openers, the roots being at the bottom. Pointers into these
  // vectors stay valid because a list does not grow while one of its elements is still open.
  std::vector<std::vector<IfrOp> *> open{&out.roots};
  std::vector<IfrOp *> openers;
  for (size_t at = 4; at < package.size();) {
    auto fail = [&](const std::string &what) {
      error.unsupported = false;
      error.text = "forms package: opcode at offset " + std::to_string(at) + " " + what;
      return false;
    };
    if (package.size() - at < 2) return fail("is cut off after its first byte");
    uint8_t opcode = package[at];
    // The low seven bits are the length and the top bit is the scope flag: 0x8E is a 14-byte
    // opcode that opens a scope.
    size_t length = package[at + 1] & 0x7F;
    bool scope = (package[at + 1] & 0x80) != 0;
    // The length includes the header, so a value of 0 or 1 is impossible, and 0 would keep the
    // loop at the same offset.
    if (length < 2) return fail("declares a length of " + std::to_string(length));
    if (length > package.size() - at) return fail("runs past the end of the package");
    if (length < MinimumOpLength(&package[at], length)) {
      char what[48];
      std::snprintf(what, sizeof(what), "(0x%02X) is shorter than its fields", opcode);
      return fail(what);
    }
    if (opcode == EFI_IFR_END_OP) {
      if (openers.empty()) return fail("ends a scope that was never opened");
      openers.pop_back();
      open.pop_back();
    } else {
      IfrOp op;
      op.opcode = opcode;
      op.scope = scope;
      op.bytes.assign(package.begin() + long(at), package.begin() + long(at + length));
      open.back()->push_back(std::move(op));
      if (scope) {
        // The address is taken after the push, when the element has reached its final place in the
        // list.
        IfrOp &opener = open.back()->back();
        openers.push_back(&opener);
        open.push_back(&opener.children);
      }
    }
    at += length;
  }
  if (!openers.empty()) {
    error.unsupported = false;
    error.text = "forms package ends with " + std::to_string(openers.size()) + " scope(s) still open";
    return false;
  }
  return true;
}

}  // namespace boardsim::hii
