/*
 * Evaluates and prints dependency trees held as a flat node list, where operands come before their
 * operator and the root is last. Evaluation is one forward pass giving a value per node, which the
 * dispatcher's yes-or-no answer and the list of unmet terms both build on. Text comes from a
 * separate recursion from the root down. DecodeImageDependency turns an image's section into such
 * a tree, or builds the architectural one when there is no section.
 */
#include "dependency_expression.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../board/known_protocols.h"
#include "../core/efi_guid.h"

namespace boardsim {
namespace {

using firmware_volume::Depex;

// The value of every node, operands first; the root's is the last.
std::vector<bool> NodeValues(const Depex &expression, const ProtocolInstalled &installed) {
  std::vector<bool> values(expression.nodes.size());
  // For A AND NOT B the nodes are A, B, NOT, AND; with A installed and B absent their values are
  // true, false, true, true. Each PUSH asks `installed`, even where the other operand already
  // settles the result.
  for (size_t i = 0; i < expression.nodes.size(); i++) {
    const Depex::Node &node = expression.nodes[i];
    switch (node.opcode) {
      case EFI_DEP_PUSH: values[i] = installed(ToEfiGuid(node.guid)); break;
      case EFI_DEP_TRUE: values[i] = true; break;
      case EFI_DEP_FALSE: values[i] = false; break;
      case EFI_DEP_NOT: values[i] = !values[size_t(node.left)]; break;
      case EFI_DEP_AND: values[i] = values[size_t(node.left)] && values[size_t(node.right)]; break;
      case EFI_DEP_OR: values[i] = values[size_t(node.left)] || values[size_t(node.right)]; break;
    }
  }
  return values;
}

std::string NodeText(const Depex &expression, int index) {
  const Depex::Node &node = expression.nodes[size_t(index)];
  // An operand that is itself AND or OR gets parentheses unless it repeats its parent's operator.
  auto operand = [&](int child) {
    uint8_t opcode = expression.nodes[size_t(child)].opcode;
    std::string text = NodeText(expression, child);
    // A AND (B AND C) prints without parentheses, since grouping does not change its value, while
    // (A OR B) AND C keeps them. NOT differs from both operators, so NOT (A AND B) keeps them too.
    bool binary = opcode == EFI_DEP_AND || opcode == EFI_DEP_OR;
    return binary && opcode != node.opcode ? "(" + text + ")" : text;
  };
  switch (node.opcode) {
    case EFI_DEP_PUSH: return ProtocolName(ToEfiGuid(node.guid));
    case EFI_DEP_TRUE: return "TRUE";
    case EFI_DEP_FALSE: return "FALSE";
    case EFI_DEP_NOT: return "NOT " + operand(node.left);
    case EFI_DEP_AND: return operand(node.left) + " AND " + operand(node.right);
    default: return operand(node.left) + " OR " + operand(node.right);
  }
}

// Goes down only through false nodes, so a true operand of a false AND is not reported. A false
// NOT is reported whole: its operand is true, and going down into it would find nothing.
void CollectUnmet(const Depex &expression, const std::vector<bool> &values, int index,
                  std::vector<std::string> &unmet) {
  const Depex::Node &node = expression.nodes[size_t(index)];
  if (values[size_t(index)]) return;
  // A false AND or OR is false through its false operands; anything else is a term of its own.
  if (node.opcode == EFI_DEP_AND || node.opcode == EFI_DEP_OR) {
    CollectUnmet(expression, values, node.left, unmet);
    CollectUnmet(expression, values, node.right, unmet);
    return;
  }
  std::string term = NodeText(expression, index);
  // A protocol named twice in the expression is listed once, at its first place.
  if (std::find(unmet.begin(), unmet.end(), term) == unmet.end()) unmet.push_back(term);
}

}  // namespace

// Copies the bytes as they lie, without swapping fields; the assertion keeps the two types the
// same size.
EFI_GUID ToEfiGuid(const firmware_volume::GuidBytes &guid) {
  static_assert(sizeof(EFI_GUID) == sizeof(guid.bytes));
  EFI_GUID efi;
  std::memcpy(&efi, guid.bytes, sizeof(efi));
  return efi;
}

std::string ProtocolName(const EFI_GUID &guid) {
  Guid bytes;
  std::memcpy(bytes.bytes.data(), &guid, sizeof(guid));
  const KnownProtocol *known = FindProtocol(bytes);
  return known != nullptr ? std::string(known->name) : GuidText(guid);
}

Depex ArchitecturalDependency() {
  Depex expression;
  for (const KnownProtocol &protocol : KnownProtocols()) {
    if (protocol.source != ProtocolSource::kArchitectural) continue;
    Depex::Node push{EFI_DEP_PUSH};
    static_assert(sizeof(push.guid.bytes) == sizeof(protocol.guid.bytes));
    std::memcpy(push.guid.bytes, protocol.guid.bytes.data(), sizeof(push.guid.bytes));
    expression.nodes.push_back(push);
    if (expression.nodes.size() > 1) {
      // The left operand is the root so far, the right one the new PUSH. Three protocols give P0,
      // P1, AND(0,1), P2, AND(2,3), so the last node is the root, as the evaluation needs. A
      // single protocol stays a lone PUSH.
      int left = int(expression.nodes.size() - 2), right = int(expression.nodes.size() - 1);
      expression.nodes.push_back({EFI_DEP_AND, {}, left, right});
    }
  }
  return expression;
}

bool DependencyHolds(const Depex &expression, const ProtocolInstalled &installed) {
  // BEFORE and AFTER hold no nodes: they are places in the order, not values.
  if (expression.nodes.empty()) return false;
  return NodeValues(expression, installed).back();
}

// An empty list does not prove that the expression holds: BEFORE and AFTER give one too, while
// DependencyHolds is false for them.
std::vector<std::string> UnmetTerms(const Depex &expression, const ProtocolInstalled &installed) {
  std::vector<std::string> unmet;
  if (expression.nodes.empty()) return unmet;
  CollectUnmet(expression, NodeValues(expression, installed), int(expression.nodes.size() - 1), unmet);
  return unmet;
}

// An expression that is neither BEFORE nor AFTER must have at least one node, since the root's
// index is the node count less one.
std::string DependencyText(const Depex &expression, const FileName &fileName) {
  switch (expression.kind) {
    case Depex::Kind::kBefore: return "BEFORE " + fileName(ToEfiGuid(expression.file));
    case Depex::Kind::kAfter: return "AFTER " + fileName(ToEfiGuid(expression.file));
    case Depex::Kind::kExpression: break;
  }
  std::string text = NodeText(expression, int(expression.nodes.size() - 1));
  return expression.scheduleOnRequest ? "SOR " + text : text;
}

// An unreadable section is tested first because it also arrives without bytes. Testing for bytes
// first would take it for an image with no section and make it wait for the architectural
// protocols instead of reporting the error.
ImageDependency DecodeImageDependency(const std::optional<std::vector<uint8_t>> &bytes, const std::string &unreadable) {
  ImageDependency dependency;
  if (!unreadable.empty()) {
    dependency.malformed = unreadable;
  } else if (!bytes) {
    // The PI rule for a DXE driver without a dependency section.
    dependency.expression = ArchitecturalDependency();
    dependency.text = "none (all architectural protocols)";
  } else if (std::optional<Depex> decoded = firmware_volume::DecodeDepex(*bytes, dependency.malformed)) {
    // On failure this branch is skipped: the decoder has been given `malformed` for its reason,
    // and the text stays empty.
    dependency.expression = std::move(*decoded);
    if (dependency.expression.kind == Depex::Kind::kExpression)
      dependency.text = DependencyText(dependency.expression, [](const EFI_GUID &) { return std::string(); });
  }
  return dependency;
}

}  // namespace boardsim
