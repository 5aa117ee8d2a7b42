/*
 * Decodes a dependency expression, a postfix byte program, into a Depex. DecodeDepex looks at the
 * first byte: BEFORE or AFTER sends the bytes to DecodePlacement, while anything else goes to
 * DecodeProgram, after a leading SOR has been noted. DecodeProgram appends nodes that refer to
 * their operands by index, so operands come before their operator and the last node is the root. A
 * malformed expression yields no Depex, only an error text that mostly gives the byte offset.
 */
#include "depex.h"

#include <cstdio>

namespace firmware_volume {
namespace {

std::string ByteText(const char *what, size_t at) { return std::string(what) + " at byte " + std::to_string(at); }

// Returns null for an unknown opcode, so callers pass only opcodes they have already matched.
const char *OpcodeName(uint8_t opcode) {
  switch (opcode) {
    case kDepexBefore: return "BEFORE";
    case kDepexAfter: return "AFTER";
    case kDepexPush: return "PUSH";
    case kDepexAnd: return "AND";
    case kDepexOr: return "OR";
    case kDepexNot: return "NOT";
    case kDepexTrue: return "TRUE";
    case kDepexFalse: return "FALSE";
    case kDepexEnd: return "END";
    case kDepexSor: return "SOR";
    default: return nullptr;
  }
}

// BEFORE or AFTER: the opcode, the file's GUID, END, and nothing else.
bool DecodePlacement(std::span<const uint8_t> bytes, Depex &out, std::string &error) {
  // The caller has checked that there is a first byte and that it is BEFORE or AFTER.
  const char *name = OpcodeName(bytes[0]);
  if (bytes.size() < 1 + kDepexGuidSize) {
    error = ByteText(name, 0) + " is followed by " + std::to_string(bytes.size() - 1) + " bytes, not a 16-byte GUID";
    return false;
  }
  // The only accepted length is 18 bytes: opcode, 16-byte GUID and END.
  if (bytes.size() != 2 + kDepexGuidSize || bytes[1 + kDepexGuidSize] != kDepexEnd) {
    error = std::string(name) + " <GUID> must be followed by END and nothing else";
    return false;
  }
  out.kind = bytes[0] == kDepexBefore ? Depex::Kind::kBefore : Depex::Kind::kAfter;
  out.file = *ReadAt<GuidBytes>(bytes, 1);
  return true;
}

// Decodes the operators and operands from AT up to and including END.
bool DecodeProgram(std::span<const uint8_t> bytes, size_t at, Depex &out, std::string &error) {
  // Holds indexes into out.nodes, one for each value not yet consumed. PUSH A, PUSH B, NOT, AND
  // gives nodes 0 to 3: NOT has left 1, AND has left 0 and right 2, and the stack ends as {3}.
  std::vector<int> stack;
  for (; at < bytes.size(); at++) {
    uint8_t opcode = bytes[at];
    Depex::Node node{opcode};
    switch (opcode) {
      case kDepexPush:
        // As at is below the size, this subtraction cannot wrap.
        if (bytes.size() - at - 1 < kDepexGuidSize) {
          error = ByteText("PUSH", at) + " is followed by " + std::to_string(bytes.size() - at - 1) +
                  " bytes, not a 16-byte GUID";
          return false;
        }
        node.guid = *ReadAt<GuidBytes>(bytes, at + 1);
        // This stops on the GUID's last byte; the loop's own increment then reaches the next
        // opcode.
        at += kDepexGuidSize;
        break;
      case kDepexTrue:
      case kDepexFalse:
        break;
      case kDepexNot:
      case kDepexAnd:
      case kDepexOr: {
        size_t operands = opcode == kDepexNot ? 1 : 2;
        if (stack.size() < operands) {
          error = ByteText(OpcodeName(opcode), at) + " finds " + std::to_string(stack.size()) + " of its " +
                  std::to_string(operands) + " operands (stack underflow)";
          return false;
        }
        // The right operand was pushed last, so it comes off first. NOT has none and stores -1.
        node.right = operands == 2 ? stack.back() : -1;
        if (operands == 2) stack.pop_back();
        node.left = stack.back();
        stack.pop_back();
        break;
      }
      case kDepexEnd:
        // A lone END leaves 0 values and is refused, as are two operands that no operator joins.
        if (stack.size() != 1) {
          error = ByteText("END", at) + " leaves " + std::to_string(stack.size()) + " values, not one";
          return false;
        }
        if (at + 1 != bytes.size()) {
          error = std::to_string(bytes.size() - at - 1) + " bytes follow " + ByteText("END", at);
          return false;
        }
        return true;
      case kDepexBefore:
      case kDepexAfter:
        error = ByteText(OpcodeName(opcode), at) + ": BEFORE and AFTER may only make up the whole expression";
        return false;
      // DecodeDepex has already consumed a SOR at byte 0, so one met here is out of place.
      case kDepexSor:
        error = ByteText("SOR", at) + ": SOR may only come first";
        return false;
      default: {
        char text[48];
        std::snprintf(text, sizeof(text), "unknown opcode 0x%02x", opcode);
        error = ByteText(text, at);
        return false;
      }
    }
    // Operands and operators alike become one node and one stack value; END has returned before
    // this point.
    out.nodes.push_back(node);
    stack.push_back(int(out.nodes.size() - 1));
  }
  // Empty input also ends here, as "no END after 0 bytes".
  error = "no END after " + std::to_string(bytes.size()) + " bytes";
  return false;
}

}  // namespace

std::optional<Depex> DecodeDepex(std::span<const uint8_t> bytes, std::string &error) {
  Depex depex;
  if (!bytes.empty() && (bytes[0] == kDepexBefore || bytes[0] == kDepexAfter)) {
    if (!DecodePlacement(bytes, depex, error)) return std::nullopt;
    return depex;
  }
  size_t at = 0;
  if (!bytes.empty() && bytes[0] == kDepexSor) {
    depex.scheduleOnRequest = true;
    // Starting at 1 within the full span, rather than cutting it, keeps the offsets in messages
    // counted from the expression's first byte.
    at = 1;
  }
  if (!DecodeProgram(bytes, at, depex, error)) return std::nullopt;
  return depex;
}

// Runs the full decoder and drops the result, so validity here and in DecodeDepex cannot differ.
bool DependencyExpressionValid(std::span<const uint8_t> depex, std::string &error) {
  return DecodeDepex(depex, error).has_value();
}

}  // namespace firmware_volume
