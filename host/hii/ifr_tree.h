// A forms package decoded into its opcode tree: each opcode that opens a scope holds the
// opcodes up to its EFI_IFR_END as children (the END itself is not kept).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "byte_reader.h"
#include "decode_error.h"

namespace boardsim::hii {

struct IfrOp {
  uint8_t opcode = 0;
  bool scope = false;
  std::vector<uint8_t> bytes;  // the whole opcode, its 2-byte header included
  std::vector<IfrOp> children;

  ByteReader Fields() const { return ByteReader(bytes); }
  uint16_t U16(size_t at) const;  // a field checked present when the package was decoded
  uint8_t U8(size_t at) const;
};

struct FormsPackage {
  std::vector<IfrOp> roots;
};

// Decodes a whole forms package, its 4-byte package header included. Refused: an opcode shorter
// than its header or than the fixed part of its structure, one that runs past the package, an
// END with no scope open, or a scope still open at the end.
bool DecodeFormsPackage(std::span<const uint8_t> package, FormsPackage &out, DecodeError &error);

// The smallest length an opcode of this kind can have (2 for opcodes without fields).
size_t MinimumOpLength(const uint8_t *op, size_t available);

}  // namespace boardsim::hii
