// DXE dependency expressions (the data of a DXE_DEPEX section) decoded once into a checked
// tree: what the build checks before it ships a file, what fwimage checks before it adds one,
// and what the emulator's dispatcher evaluates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pi_layout.h"

namespace firmware_volume {

struct Depex {
  // An expression of protocols, or BEFORE / AFTER a file: then the whole expression is a place
  // in the dispatch order next to another driver.
  enum class Kind { kExpression, kBefore, kAfter };
  Kind kind = Kind::kExpression;
  GuidBytes file{};                 // the file BEFORE or AFTER names
  bool scheduleOnRequest = false;   // SOR: held until the firmware asks for the driver by Schedule()
  struct Node {
    uint8_t opcode;     // kDepexPush, And, Or, Not, True or False
    GuidBytes guid{};   // the protocol of PUSH
    int left = -1;      // operands, as indexes into `nodes`
    int right = -1;
  };
  std::vector<Node> nodes;  // operands before their operators; the last is the root (none for BEFORE/AFTER)
};

// Decodes BYTES, a whole dependency expression well-formed as PI defines it: known opcodes, a
// whole GUID after PUSH, BEFORE and AFTER, BEFORE or AFTER only as the whole expression (the
// opcode, a GUID, END), SOR only first, no operator without its operands, exactly one value left
// at END, and END as the last byte. Refuses anything else with ERROR naming the byte at fault
// ("at byte N", N counted from the start of BYTES).
std::optional<Depex> DecodeDepex(std::span<const uint8_t> bytes, std::string &error);

// Whether DecodeDepex accepts DEPEX; ERROR says why not.
bool DependencyExpressionValid(std::span<const uint8_t> depex, std::string &error);

}  // namespace firmware_volume
