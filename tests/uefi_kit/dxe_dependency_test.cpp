// The dependency-section bytes the constexpr builder makes of a declared expression: postfix
// order, C's precedence of && over ||, GUIDs in memory order, END last.
#include <gtest/gtest.h>

#include <uefi_kit/dxe_dependency.h>

#include <vector>

namespace {

// The bytes within each GUID differ from one another, so a wrong byte order cannot pass unseen:
// Data1 0x11223344 has to appear as 44 33 22 11, while Data4 keeps its order.
constexpr EFI_GUID kGuidA = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00}};
constexpr EFI_GUID kGuidB = {0xb0b1b2b3, 0xb4b5, 0xb6b7, {0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf}};
constexpr EFI_GUID kGuidC = {0xc0c1c2c3, 0xc4c5, 0xc6c7, {0xc8, 0xc9, 0xca, 0xcb, 0xcc, 0xcd, 0xce, 0xcf}};

// What the section holds for PUSH of each GUID.
const std::vector<uint8_t> kPushA = {EFI_DEP_PUSH, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77,
                                     0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00};
const std::vector<uint8_t> kPushB = {EFI_DEP_PUSH, 0xb3, 0xb2, 0xb1, 0xb0, 0xb5, 0xb4, 0xb7, 0xb6,
                                     0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf};
const std::vector<uint8_t> kPushC = {EFI_DEP_PUSH, 0xc3, 0xc2, 0xc1, 0xc0, 0xc5, 0xc4, 0xc7, 0xc6,
                                     0xc8, 0xc9, 0xca, 0xcb, 0xcc, 0xcd, 0xce, 0xcf};

// Whole at compile time, as a module file can static_assert it.
constexpr auto kCompileTime = DepexSection(DepexProtocol(kGuidA) && DepexTrue());
// PUSH with its 16 GUID bytes takes 17, then TRUE, AND and END take one each: 20 bytes in all.
static_assert(sizeof(kCompileTime.Bytes) == 17 + 1 + 1 + 1);
static_assert(kCompileTime.Bytes[0] == EFI_DEP_PUSH && kCompileTime.Bytes[1] == 0x44);
// The first operand fills offsets 0 to 16, so the second one starts at 17 and the operator follows
// both.
static_assert(kCompileTime.Bytes[17] == EFI_DEP_TRUE && kCompileTime.Bytes[18] == EFI_DEP_AND &&
              kCompileTime.Bytes[19] == EFI_DEP_END);

// Turns a section into a vector, so that expressions of different sizes, which are different
// types, fit in one table. Size counts the expression without its END; the extra 1 in the copied
// range takes END along.
template <UINTN Size>
std::vector<uint8_t> Section(const DXE_DEPEX<Size> &Expression) {
  auto Bytes = DepexSection(Expression);
  return std::vector<uint8_t>(Bytes.Bytes, Bytes.Bytes + Size + 1);
}

// Joins the pieces in the order given, so an expected section reads from left to right like the
// postfix expression.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The expression text is only the label for a failure; both byte vectors are already computed when
// the table is built.
struct Case {
  const char *expression;
  std::vector<uint8_t> actual;
  std::vector<uint8_t> expected;
};

TEST(DxeDependency, EncodesEachExpressionAsThePostfixSectionBytes) {
  const std::vector<uint8_t> And = {EFI_DEP_AND}, Or = {EFI_DEP_OR}, Not = {EFI_DEP_NOT}, End = {EFI_DEP_END};
  // Overloaded operators keep C's precedence and grouping. A && B && C groups from the left,
  // giving A B AND C AND. In A || B && C the && binds first, giving A B C AND OR; parentheses
  // there would give the same bytes but no longer test the precedence.
  const Case cases[] = {
      {"TRUE", Section(DepexTrue()), {EFI_DEP_TRUE, EFI_DEP_END}},
      {"FALSE", Section(DepexFalse()), {EFI_DEP_FALSE, EFI_DEP_END}},
      {"A", Section(DepexProtocol(kGuidA)), Concat({kPushA, End})},
      {"A && B", Section(DepexProtocol(kGuidA) && DepexProtocol(kGuidB)), Concat({kPushA, kPushB, And, End})},
      {"A && B && C", Section(DepexProtocol(kGuidA) && DepexProtocol(kGuidB) && DepexProtocol(kGuidC)),
       Concat({kPushA, kPushB, And, kPushC, And, End})},
      {"A || B && C", Section(DepexProtocol(kGuidA) || DepexProtocol(kGuidB) && DepexProtocol(kGuidC)),
       Concat({kPushA, kPushB, kPushC, And, Or, End})},
      {"(A || B) && C", Section((DepexProtocol(kGuidA) || DepexProtocol(kGuidB)) && DepexProtocol(kGuidC)),
       Concat({kPushA, kPushB, Or, kPushC, And, End})},
      {"!A || B", Section(!DepexProtocol(kGuidA) || DepexProtocol(kGuidB)), Concat({kPushA, Not, kPushB, Or, End})},
      {"!(A && B)", Section(!(DepexProtocol(kGuidA) && DepexProtocol(kGuidB))),
       Concat({kPushA, kPushB, And, Not, End})},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.expression;
  }
}

// The real board's drivers carry their expression as declared; only the QEMU ports add a term.
TEST(DxeDependency, TheRealBoardPortAddsNoTerm) {
  // The result must be the bare PUSH of the GUID and END, 18 bytes, with no further operand or
  // AND.
  EXPECT_EQ(Section(DepexWithBoardPort(DepexProtocol(kGuidA))), Concat({kPushA, {EFI_DEP_END}}));
}

}  // namespace
