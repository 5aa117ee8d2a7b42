// The one decoder of DXE dependency expressions, byte by byte as a dependency section holds them:
// what it accepts, and every malformed expression with the byte it names. The build's check of
// a shipped file, fwimage and the emulator's dispatcher all decode with it.
#include <firmware_volume/depex.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace firmware_volume {
namespace {

using Bytes = std::vector<uint8_t>;

// One value in all 16 bytes, so a check of any single byte tells which GUID was decoded.
Bytes Guid(uint8_t fill) { return Bytes(16, fill); }

// Opcodes and GUIDs are joined without padding, so the byte offsets in the expected messages can
// be counted from the parts.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Case {
  const char *name;
  Bytes depex;
  // Matched anywhere in the message, so a case may give only the beginning, as "SOR alone" does.
  const char *error;  // nullptr: well-formed; else a part of the message
};

TEST(Depex, AcceptsWellFormedExpressionsAndNamesTheByteAtFaultOfTheRest) {
  // 17 bytes, the opcode and its GUID, without END: whatever follows one push is at byte 17, the
  // offset several messages name.
  const Bytes push = Join({{kDepexPush}, Guid(0x11)});
  // Carries its own END, unlike push, so the cases that put a term before it are still terminated
  // and fail for the position of BEFORE alone.
  const Bytes before = Join({{kDepexBefore}, Guid(0x22), {kDepexEnd}});
  Bytes truncated = push;
  // Keeps the opcode and 8 of the 16 GUID bytes, hence "followed by 8 bytes" in its case.
  truncated.resize(9);
  // Operands come before operators and END needs exactly one value left. In "A AND NOT B" the two
  // pushes give 2 values, NOT replaces the second, AND joins them into 1, and END accepts. With a
  // single push, AND at byte 17 finds only 1 operand.
  const Case cases[] = {
      {"TRUE", {kDepexTrue, kDepexEnd}, nullptr},
      {"A AND NOT B", Join({push, push, {kDepexNot, kDepexAnd, kDepexEnd}}), nullptr},
      {"SOR first", Join({{kDepexSor}, push, {kDepexEnd}}), nullptr},
      {"BEFORE alone", before, nullptr},
      {"AFTER alone", Join({{kDepexAfter}, Guid(0x22), {kDepexEnd}}), nullptr},
      {"empty", {}, "no END after 0 bytes"},
      {"no END", {kDepexTrue}, "no END after 1 bytes"},
      {"no END after a PUSH", push, "no END after 17 bytes"},
      {"bytes after END", {kDepexTrue, kDepexEnd, kDepexEnd}, "1 bytes follow END at byte 1"},
      {"a TRUE after END", {kDepexTrue, kDepexEnd, kDepexTrue}, "1 bytes follow END at byte 1"},
      {"END with nothing", {kDepexEnd}, "END at byte 0 leaves 0 values, not one"},
      {"two values left", {kDepexTrue, kDepexTrue, kDepexEnd}, "END at byte 2 leaves 2 values, not one"},
      {"AND with one operand", {kDepexTrue, kDepexAnd, kDepexEnd}, "AND at byte 1 finds 1 of its 2 operands"},
      {"AND with one PUSHed operand", Join({push, {kDepexAnd, kDepexEnd}}), "AND at byte 17 finds 1 of its 2 operands"},
      {"OR with no operand", {kDepexOr, kDepexEnd}, "OR at byte 0 finds 0 of its 2 operands"},
      {"NOT with no operand", {kDepexNot, kDepexEnd}, "NOT at byte 0 finds 0 of its 1 operands"},
      {"an unknown opcode", {kDepexTrue, 0x0A, kDepexEnd}, "unknown opcode 0x0a at byte 1"},
      {"a cut-off GUID", {kDepexPush, 1, 2, 3, kDepexEnd}, "PUSH at byte 0 is followed by 4 bytes, not a 16-byte GUID"},
      {"a truncated GUID", truncated, "PUSH at byte 0 is followed by 8 bytes, not a 16-byte GUID"},
      {"SOR alone", {kDepexSor, kDepexEnd}, "END at byte 1 leaves 0 values"},
      {"SOR not first", Join({push, {kDepexSor, kDepexEnd}}), "SOR at byte 17: SOR may only come first"},
      {"SOR after TRUE", {kDepexTrue, kDepexSor, kDepexEnd}, "SOR at byte 1: SOR may only come first"},
      {"BEFORE after a term", Join({push, before}),
       "BEFORE at byte 17: BEFORE and AFTER may only make up the whole expression"},
      {"BEFORE after TRUE", Join({{kDepexTrue}, before}),
       "BEFORE at byte 1: BEFORE and AFTER may only make up the whole expression"},
      {"BEFORE with more after it", Join({before, {kDepexTrue}}), "BEFORE <GUID> must be followed by END and nothing else"},
      {"BEFORE without END", Bytes(before.begin(), before.end() - 1), "BEFORE <GUID> must be followed by END"},
      {"BEFORE truncated", Bytes(before.begin(), before.begin() + 5), "BEFORE at byte 0 is followed by 4 bytes"},
  };
  for (const Case &c : cases) {
    std::string error;
    // The result must agree with the table both ways: true where no message is expected, false
    // where one is.
    EXPECT_EQ(DependencyExpressionValid(c.depex, error), c.error == nullptr) << c.name << ": " << error;
    if (c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(Depex, DecodesIntoATreeWithOperandsBeforeTheirOperators) {
  const Bytes push = Join({{kDepexPush}, Guid(0x11)});
  std::string error;
  // Decodes A OR NOT TRUE, scheduled on request. PUSH becomes node 0 and TRUE node 1; NOT takes 1
  // and becomes node 2; OR takes 0 and 2 and becomes node 3, the one value END needs.
  auto depex = DecodeDepex(Join({{kDepexSor}, push, {kDepexTrue, kDepexNot, kDepexOr, kDepexEnd}}), error);
  ASSERT_TRUE(depex) << error;
  EXPECT_EQ(depex->kind, Depex::Kind::kExpression);
  // The leading SOR shows up as this flag, and neither it nor END has a node: 6 opcodes give 4
  // nodes.
  EXPECT_TRUE(depex->scheduleOnRequest);
  // Fatal on failure, because the checks below index up to node 3.
  ASSERT_EQ(depex->nodes.size(), 4u);
  EXPECT_EQ(depex->nodes[0].opcode, kDepexPush);
  EXPECT_EQ(depex->nodes[0].guid.bytes[0], 0x11);
  EXPECT_EQ(depex->nodes[2].opcode, kDepexNot);
  // Operands are indices into nodes, not pointers; a one-operand operator uses left.
  EXPECT_EQ(depex->nodes[2].left, 1);
  EXPECT_EQ(depex->nodes[3].opcode, kDepexOr);
  // The operand that came first in the bytes is left, the later one right.
  EXPECT_EQ(depex->nodes[3].left, 0);
  EXPECT_EQ(depex->nodes[3].right, 2);

  auto after = DecodeDepex(Join({{kDepexAfter}, Guid(0x22), {kDepexEnd}}), error);
  ASSERT_TRUE(after) << error;
  // AFTER is told by the kind and names its target in file, so the tree stays empty.
  EXPECT_EQ(after->kind, Depex::Kind::kAfter);
  // The last byte, to show that the GUID was read to its end.
  EXPECT_EQ(after->file.bytes[15], 0x22);
  EXPECT_TRUE(after->nodes.empty());
}

}  // namespace
}  // namespace firmware_volume
