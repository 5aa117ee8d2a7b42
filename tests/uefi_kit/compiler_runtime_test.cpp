// The images' compiler runtime, linked here under the names RuntimeMemcpy, ... (see
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

extern "C" {
void *RuntimeMemcpy(void *Destination, const void *Source, size_t Count);
void *RuntimeMemmove(void *Destination, const void *Source, size_t Count);
void *RuntimeMemset(void *Destination, int Value, size_t Count);
int RuntimeMemcmp(const void *First, const void *Second, size_t Count);
}

namespace compiler_runtime_test {
namespace {

using Bytes = std::array<unsigned char, 16>;

// Sixteen different bytes, 0x30 to 0x3F, so a byte taken from a wrong offset or overwritten by
// mistake shows up in a comparison.
Bytes Pattern() {
  Bytes Buffer;
  for (size_t Index = 0; Index < Buffer.size(); Index++) {
    Buffer[Index] = static_cast<unsigned char>(0x30 + Index);
  }
  return Buffer;
}

struct MoveCase {
  size_t To;
  size_t From;
  size_t Count;
};

TEST(CompilerRuntime, MemmoveHandlesOverlapInBothDirections) {
  // With {2, 0, 10} an ascending copy would overwrite bytes 2 to 9 before reading them; {0, 2, 10}
  // breaks a descending copy in the same way. The last two cases cover equal addresses and a zero
  // count.
  const MoveCase Cases[] = {{2, 0, 10}, {0, 2, 10}, {1, 0, 15}, {4, 4, 3}, {0, 8, 0}};
  for (const MoveCase &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.To << " <- " << Case.From << " x" << Case.Count);
    Bytes Actual = Pattern(), Expected = Pattern();
    // The host's memmove works on a second copy of the pattern and gives the reference result.
    std::memmove(Expected.data() + Case.To, Expected.data() + Case.From, Case.Count);
    EXPECT_EQ(RuntimeMemmove(Actual.data() + Case.To, Actual.data() + Case.From, Case.Count),
              Actual.data() + Case.To);
    EXPECT_EQ(Actual, Expected);
  }
}

TEST(CompilerRuntime, MemcpyAndMemsetTouchExactlyCountBytes) {
  Bytes Buffer = Pattern(), Expected = Pattern();
  const unsigned char Source[3] = {1, 2, 3};
  EXPECT_EQ(RuntimeMemcpy(Buffer.data() + 5, Source, 3), Buffer.data() + 5);
  EXPECT_EQ(RuntimeMemset(Buffer.data() + 10, 0x1FF, 2), Buffer.data() + 10);  // low byte only
  std::memcpy(Expected.data() + 5, Source, 3);
  Expected[10] = Expected[11] = 0xFF;
  // Comparing all 16 bytes also catches writes outside 5 to 7 and 10 to 11.
  EXPECT_EQ(Buffer, Expected);
}

TEST(CompilerRuntime, MemcmpComparesUnsignedBytes) {
  // Read as signed, 0xFF would be -1 and sort below 0x01. A count of 1 stops at the equal sevens.
  const unsigned char Low[] = {7, 0x01};
  const unsigned char High[] = {7, 0xFF};
  EXPECT_LT(RuntimeMemcmp(Low, High, 2), 0);
  EXPECT_GT(RuntimeMemcmp(High, Low, 2), 0);
  EXPECT_EQ(RuntimeMemcmp(Low, High, 1), 0);
}

}  // namespace
}  // namespace compiler_runtime_test
