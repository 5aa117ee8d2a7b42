#include "dependency_expression.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <uefi/dependency_expression.h>

#include "../board/known_protocols.h"
#include "../core/efi_guid.h"

namespace boardsim {
namespace {

std::string ByteText(const char *what, size_t at) { return std::string(what) + " at byte " + std::to_string(at); }

EFI_GUID GuidAt(std::span<const uint8_t> bytes, size_t at) {
  EFI_GUID guid;
  std::memcpy(&guid, bytes.data() + at, sizeof(guid));
  return guid;
}

// Decodes the operators and operands from `at` up to and including END.
bool DecodeProgram(std::span<const uint8_t> bytes, size_t at, DependencyExpression &out, std::string &error) {
  std::vector<int> stack;
  for (; at < bytes.size(); at++) {
    uint8_t opcode = bytes[at];
    DependencyExpression::Node node{opcode, {}};
    switch (opcode) {
      case EFI_DEP_PUSH:
        if (bytes.size() - at - 1 < EFI_DEP_GUID_SIZE) {
          error = ByteText("PUSH", at) + " is followed by " + std::to_string(bytes.size() - at - 1) +
                  " bytes, not a 16-byte GUID";
          return false;
        }
        node.protocol = GuidAt(bytes, at + 1);
        at += EFI_DEP_GUID_SIZE;
        break;
      case EFI_DEP_TRUE:
      case EFI_DEP_FALSE:
        break;
      case EFI_DEP_NOT:
      case EFI_DEP_AND:
      case EFI_DEP_OR: {
        size_t operands = opcode == EFI_DEP_NOT ? 1 : 2;
        if (stack.size() < operands) {
          error = ByteText(opcode == EFI_DEP_NOT ? "NOT" : opcode == EFI_DEP_AND ? "AND" : "OR", at) +
                  " finds " + std::to_string(stack.size()) + " of its " + std::to_string(operands) +
                  " operands (stack underflow)";
          return false;
        }
        node.right = operands == 2 ? stack.back() : -1;
        if (operands == 2) stack.pop_back();
        node.left = stack.back();
        stack.pop_back();
        break;
      }
      case EFI_DEP_END:
        if (stack.size() != 1) {
          error = ByteText("END", at) + " leaves " + std::to_string(stack.size()) + " values, not one";
          return false;
        }
        if (at + 1 != bytes.size()) {
          error = std::to_string(bytes.size() - at - 1) + " bytes follow " + ByteText("END", at);
          return false;
        }
        return true;
      case EFI_DEP_BEFORE:
      case EFI_DEP_AFTER:
        error = ByteText(opcode == EFI_DEP_BEFORE ? "BEFORE" : "AFTER", at) +
                ": BEFORE and AFTER may only make up the whole expression";
        return false;
      case EFI_DEP_SOR:
        error = ByteText("SOR", at) + ": SOR may only come first";
        return false;
      default: {
        char text[48];
        std::snprintf(text, sizeof(text), "unknown opcode 0x%02x", opcode);
        error = ByteText(text, at);
        return false;
      }
    }
    out.nodes.push_back(node);
    stack.push_back(int(out.nodes.size() - 1));
  }
  error = "no END after " + std::to_string(bytes.size()) + " bytes";
  return false;
}

// The value of every node, operands first; the root's is the last.
std::vector<bool> NodeValues(const DependencyExpression &expression, const ProtocolInstalled &installed) {
  std::vector<bool> values(expression.nodes.size());
  for (size_t i = 0; i < expression.nodes.size(); i++) {
    const DependencyExpression::Node &node = expression.nodes[i];
    switch (node.opcode) {
      case EFI_DEP_PUSH: values[i] = installed(node.protocol); break;
      case EFI_DEP_TRUE: values[i] = true; break;
      case EFI_DEP_FALSE: values[i] = false; break;
      case EFI_DEP_NOT: values[i] = !values[size_t(node.left)]; break;
      case EFI_DEP_AND: values[i] = values[size_t(node.left)] && values[size_t(node.right)]; break;
      case EFI_DEP_OR: values[i] = values[size_t(node.left)] || values[size_t(node.right)]; break;
    }
  }
  return values;
}

std::string NodeText(const DependencyExpression &expression, int index) {
  const DependencyExpression::Node &node = expression.nodes[size_t(index)];
  // An operand that is itself AND or OR gets parentheses unless it repeats its parent's operator.
  auto operand = [&](int child) {
    uint8_t opcode = expression.nodes[size_t(child)].opcode;
    std::string text = NodeText(expression, child);
    bool binary = opcode == EFI_DEP_AND || opcode == EFI_DEP_OR;
    return binary && opcode != node.opcode ? "(" + text + ")" : text;
  };
  switch (node.opcode) {
    case EFI_DEP_PUSH: return ProtocolName(node.protocol);
    case EFI_DEP_TRUE: return "TRUE";
    case EFI_DEP_FALSE: return "FALSE";
    case EFI_DEP_NOT: return "NOT " + operand(node.left);
    case EFI_DEP_AND: return operand(node.left) + " AND " + operand(node.right);
    default: return operand(node.left) + " OR " + operand(node.right);
  }
}

void CollectUnmet(const DependencyExpression &expression, const std::vector<bool> &values, int index,
                  std::vector<std::string> &unmet) {
  const DependencyExpression::Node &node = expression.nodes[size_t(index)];
  if (values[size_t(index)]) return;
  // A false AND or OR is false through its false operands; anything else is a term of its own.
  if (node.opcode == EFI_DEP_AND || node.opcode == EFI_DEP_OR) {
    CollectUnmet(expression, values, node.left, unmet);
    CollectUnmet(expression, values, node.right, unmet);
    return;
  }
  std::string term = NodeText(expression, index);
  if (std::find(unmet.begin(), unmet.end(), term) == unmet.end()) unmet.push_back(term);
}

}  // namespace

std::string ProtocolName(const EFI_GUID &guid) {
  Guid bytes;
  std::memcpy(bytes.bytes.data(), &guid, sizeof(guid));
  const KnownProtocol *known = FindProtocol(bytes);
  return known != nullptr ? std::string(known->name) : GuidText(guid);
}

bool DecodeDependency(std::span<const uint8_t> bytes, DependencyExpression &out, std::string &error) {
  DependencyExpression expression;
  size_t at = 0;
  if (!bytes.empty() && (bytes[0] == EFI_DEP_BEFORE || bytes[0] == EFI_DEP_AFTER)) {
    // BEFORE <file GUID> END, nothing else.
    const char *name = bytes[0] == EFI_DEP_BEFORE ? "BEFORE" : "AFTER";
    if (bytes.size() < 1 + EFI_DEP_GUID_SIZE) {
      error = ByteText(name, 0) + " is followed by " + std::to_string(bytes.size() - 1) + " bytes, not a 16-byte GUID";
      return false;
    }
    if (bytes.size() != 2 + EFI_DEP_GUID_SIZE || bytes[1 + EFI_DEP_GUID_SIZE] != EFI_DEP_END) {
      error = std::string(name) + " <GUID> must be followed by END and nothing else";
      return false;
    }
    expression.placement =
        bytes[0] == EFI_DEP_BEFORE ? DependencyExpression::Placement::kBefore : DependencyExpression::Placement::kAfter;
    expression.file = GuidAt(bytes, 1);
    out = std::move(expression);
    return true;
  }
  if (!bytes.empty() && bytes[0] == EFI_DEP_SOR) {
    expression.scheduleOnRequest = true;
    at = 1;
  }
  if (!DecodeProgram(bytes, at, expression, error)) return false;
  out = std::move(expression);
  return true;
}

DependencyExpression ArchitecturalDependency() {
  DependencyExpression expression;
  expression.implied = true;
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.source != ProtocolSource::kArchitectural) continue;
    DependencyExpression::Node push{EFI_DEP_PUSH, ToEfiGuid(protocol.guid)};
    expression.nodes.push_back(push);
    if (expression.nodes.size() > 1) {
      int left = int(expression.nodes.size() - 2), right = int(expression.nodes.size() - 1);
      expression.nodes.push_back({EFI_DEP_AND, {}, left, right});
    }
  }
  return expression;
}

bool DependencyHolds(const DependencyExpression &expression, const ProtocolInstalled &installed) {
  return NodeValues(expression, installed).back();
}

std::vector<std::string> UnmetTerms(const DependencyExpression &expression, const ProtocolInstalled &installed) {
  std::vector<std::string> unmet;
  if (expression.nodes.empty()) return unmet;
  CollectUnmet(expression, NodeValues(expression, installed), int(expression.nodes.size() - 1), unmet);
  return unmet;
}

std::string DependencyText(const DependencyExpression &expression, const FileName &fileName) {
  switch (expression.placement) {
    case DependencyExpression::Placement::kBefore: return "BEFORE " + fileName(expression.file);
    case DependencyExpression::Placement::kAfter: return "AFTER " + fileName(expression.file);
    case DependencyExpression::Placement::kByValue: break;
  }
  if (expression.implied) return "none (all architectural protocols)";
  std::string text = NodeText(expression, int(expression.nodes.size() - 1));
  return expression.scheduleOnRequest ? "SOR " + text : text;
}

ImageDependency DecodeImageDependency(const std::optional<std::vector<uint8_t>> &bytes, const std::string &unreadable) {
  ImageDependency dependency;
  if (!unreadable.empty()) {
    dependency.malformed = unreadable;
  } else if (!bytes) {
    // The PI rule for a DXE driver without a dependency section.
    dependency.expression = ArchitecturalDependency();
  } else {
    DecodeDependency(*bytes, dependency.expression, dependency.malformed);
  }
  if (dependency.malformed.empty() &&
      dependency.expression.placement == DependencyExpression::Placement::kByValue) {
    dependency.text = DependencyText(dependency.expression, [](const EFI_GUID &) { return std::string(); });
  }
  return dependency;
}

}  // namespace boardsim
