// Evaluating and writing out DXE dependency expressions, decoded from the bytes a dependency
// section holds by the one decoder (firmware_volume::DecodeDepex) into its tree.
#include <gtest/gtest.h>

#include <cstring>

#include <platform/ipmi_interface.h>
#include <uefi/dependency_expression.h>
#include <uefi/protocols/pcd.h>

#include "core/efi_guid.h"
#include "loader/dependency_expression.h"

namespace boardsim::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using firmware_volume::Depex;

// Builds dependency sections as raw bytes in postfix order, decodes them, and checks what the tree
// gives: whether it holds, its text and its unmet terms. The first tests call DecodeDepex
// directly. The later ones go through DecodeImageDependency, which also covers an absent section,
// a malformed one and one the loader could not read. What counts as installed is a callback passed
// in by the test, so no boot is needed.
const EFI_GUID kPcd = PCD_PROTOCOL_GUID;    // installed in every case below
const EFI_GUID kIpmi = IPMI_INTERFACE_PROTOCOL_GUID;  // never installed
const EFI_GUID kUnknown = {0x12345678, 0x9abc, 0xdef0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};

// The vector is filled with the opcode and the GUID then overwrites all but byte 0. A push is
// therefore 17 bytes long, and whatever follows a single push starts at byte 17.
Bytes Push(const EFI_GUID &guid) {
  Bytes bytes(1 + sizeof(guid), EFI_DEP_PUSH);
  std::memcpy(bytes.data() + 1, &guid, sizeof(guid));
  return bytes;
}

// Takes the left side by value, so chaining appends to a copy and leaves the shared opcode
// constants unchanged. Operands must come before their operator: Push(a) + Push(b) + kAnd reads as
// "a AND b".
Bytes operator+(Bytes left, const Bytes &right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

const Bytes kAnd{EFI_DEP_AND}, kOr{EFI_DEP_OR}, kNot{EFI_DEP_NOT}, kTrue{EFI_DEP_TRUE}, kFalse{EFI_DEP_FALSE},
    kEnd{EFI_DEP_END}, kSor{EFI_DEP_SOR};

// Only the PCD protocol is present; any other GUID a case pushes counts as absent.
bool Installed(const EFI_GUID &guid) { return SameGuid(guid, kPcd); }

// Fills the file-name argument of DependencyText. No case in the table holds BEFORE or AFTER, so
// there is no file to name.
std::string NoFileNames(const EFI_GUID &guid) { return GuidText(guid); }

struct Case {
  const char *name;
  Bytes bytes;
  bool holds;
  const char *text;
  // The terms to blame when the expression does not hold, and empty when it does. An AND lists
  // only its failing side, a failed OR lists both sides, and a failed NOT is listed whole.
  std::vector<std::string> unmet;
};

TEST(DependencyExpression, EvaluatesAgainstTheInstalledProtocols) {
  // The nested case shows the postfix order at work: PCD, IPMI, unknown, OR, AND. The OR takes the
  // last two pushes and the AND joins PCD to that result, so the text needs parentheses around the
  // OR. PCD is installed and so is missing from the unmet terms.
  const Case cases[] = {
      {"true", kTrue + kEnd, true, "TRUE", {}},
      {"false", kFalse + kEnd, false, "FALSE", {"FALSE"}},
      {"installed", Push(kPcd) + kEnd, true, "gPcdProtocolGuid", {}},
      {"absent", Push(kIpmi) + kEnd, false, "gIpmiInterfaceProtocolGuid", {"gIpmiInterfaceProtocolGuid"}},
      {"unknown GUID, by its GUID", Push(kUnknown) + kEnd, false, "12345678-9abc-def0-1122-334455667788",
       {"12345678-9abc-def0-1122-334455667788"}},
      {"and, one absent", Push(kPcd) + Push(kIpmi) + kAnd + kEnd, false,
       "gPcdProtocolGuid AND gIpmiInterfaceProtocolGuid", {"gIpmiInterfaceProtocolGuid"}},
      {"and, both present", Push(kPcd) + kTrue + kAnd + kEnd, true, "gPcdProtocolGuid AND TRUE", {}},
      {"or, one present", Push(kIpmi) + Push(kPcd) + kOr + kEnd, true,
       "gIpmiInterfaceProtocolGuid OR gPcdProtocolGuid", {}},
      {"or, none present", Push(kIpmi) + Push(kUnknown) + kOr + kEnd, false,
       "gIpmiInterfaceProtocolGuid OR 12345678-9abc-def0-1122-334455667788",
       {"gIpmiInterfaceProtocolGuid", "12345678-9abc-def0-1122-334455667788"}},
      {"not absent", Push(kIpmi) + kNot + kEnd, true, "NOT gIpmiInterfaceProtocolGuid", {}},
      {"not present", Push(kPcd) + kNot + kEnd, false, "NOT gPcdProtocolGuid", {"NOT gPcdProtocolGuid"}},
      {"nested, parenthesised", Push(kPcd) + Push(kIpmi) + Push(kUnknown) + kOr + kAnd + kEnd, false,
       "gPcdProtocolGuid AND (gIpmiInterfaceProtocolGuid OR 12345678-9abc-def0-1122-334455667788)",
       {"gIpmiInterfaceProtocolGuid", "12345678-9abc-def0-1122-334455667788"}},
      {"not of an and", Push(kPcd) + Push(kPcd) + kAnd + kNot + kEnd, false,
       "NOT (gPcdProtocolGuid AND gPcdProtocolGuid)", {"NOT (gPcdProtocolGuid AND gPcdProtocolGuid)"}},
      {"a term named twice is unmet once", Push(kIpmi) + Push(kIpmi) + kAnd + kEnd, false,
       "gIpmiInterfaceProtocolGuid AND gIpmiInterfaceProtocolGuid", {"gIpmiInterfaceProtocolGuid"}},
      {"schedule on request", kSor + Push(kPcd) + kEnd, true, "SOR gPcdProtocolGuid", {}},
  };
  for (const Case &c : cases) {
    std::string error;
    std::optional<Depex> expression = firmware_volume::DecodeDepex(c.bytes, error);
    // Stops the test here on a decoding error, since the lines below dereference the optional.
    ASSERT_TRUE(expression) << c.name << ": " << error;
    EXPECT_EQ(DependencyHolds(*expression, Installed), c.holds) << c.name;
    EXPECT_EQ(DependencyText(*expression, NoFileNames), c.text) << c.name;
    EXPECT_EQ(UnmetTerms(*expression, Installed), c.unmet) << c.name;
  }
}

TEST(DependencyExpression, BeforeAndAfterNameTheirFile) {
  for (uint8_t opcode : {uint8_t(EFI_DEP_BEFORE), uint8_t(EFI_DEP_AFTER)}) {
    Bytes bytes = Push(kUnknown) + kEnd;
    // BEFORE and AFTER carry a GUID operand just as a push does, so swapping byte 0 is enough to
    // turn one into the other.
    bytes[0] = opcode;
    std::string error;
    std::optional<Depex> expression = firmware_volume::DecodeDepex(bytes, error);
    ASSERT_TRUE(expression) << error;
    // Answers "?" for any other GUID, so an operand decoded wrongly shows up in the text.
    auto names = [](const EFI_GUID &file) { return std::string(SameGuid(file, kUnknown) ? "OtherDxe" : "?"); };
    EXPECT_EQ(DependencyText(*expression, names), opcode == EFI_DEP_BEFORE ? "BEFORE OtherDxe" : "AFTER OtherDxe");
  }
}

TEST(DependencyExpression, WithoutASectionADriverWaitsForEveryArchitecturalProtocol) {
  // No bytes at all, as opposed to an empty section: the decoder supplies an expression over the
  // architectural protocols itself.
  ImageDependency dependency = DecodeImageDependency(std::nullopt, "");
  EXPECT_EQ(dependency.text, "none (all architectural protocols)");
  const Depex &expression = dependency.expression;
  EXPECT_TRUE(DependencyHolds(expression, [](const EFI_GUID &) { return true; }));
  // Everything but the real-time clock protocol is reported as installed, so exactly one term may
  // be unmet, and it must appear by name.
  std::vector<std::string> unmet = UnmetTerms(expression, [](const EFI_GUID &guid) {
    const EFI_GUID rtc = {0x27cfac87, 0x46cc, 0x11d4, {0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
    return !SameGuid(guid, rtc);
  });
  EXPECT_EQ(unmet, std::vector<std::string>{"gEfiRealTimeClockArchProtocolGuid"});
}

// Malformed sections, byte by byte, are the table of tests/firmware_volume/depex_test.cpp: the
// emulator decodes with that decoder. Here: its refusal reaches the dispatcher whole.
TEST(DependencyExpression, MalformedSectionsAreRefusedWithTheByteAtFault) {
  // The push fills bytes 0 to 16, which puts the AND at byte 17 with a single operand before it.
  ImageDependency operands = DecodeImageDependency(Push(kPcd) + kAnd + kEnd, "");
  EXPECT_NE(operands.malformed.find("AND at byte 17 finds 1 of its 2 operands"), std::string::npos)
      << operands.malformed;
  // TRUE is byte 0, so the unknown opcode sits at byte 1.
  ImageDependency dependency = DecodeImageDependency(kTrue + Bytes{0x0A} + kEnd, "");
  EXPECT_NE(dependency.malformed.find("unknown opcode 0x0a at byte 1"), std::string::npos) << dependency.malformed;
  EXPECT_TRUE(dependency.text.empty());
  // A section that cannot be read at all is malformed as the loader says, whatever it holds.
  ImageDependency unreadable = DecodeImageDependency(kTrue + kEnd, "gDxeDependencySize (9) reaches past the image");
  EXPECT_EQ(unreadable.malformed, "gDxeDependencySize (9) reaches past the image");
}

// An AFTER section decodes without error, yet its expression is false even when every protocol is
// reported installed. Evaluating it like an ordinary dependency would thus never start the driver;
// its place has to come from the file it names.
TEST(DependencyExpression, BeforeAndAfterNeverHoldAsValues) {
  Bytes bytes = Push(kUnknown) + kEnd;
  bytes[0] = EFI_DEP_AFTER;
  ImageDependency dependency = DecodeImageDependency(bytes, "");
  ASSERT_TRUE(dependency.malformed.empty()) << dependency.malformed;
  EXPECT_TRUE(dependency.text.empty());  // made where the board names the file
  EXPECT_FALSE(DependencyHolds(dependency.expression, [](const EFI_GUID &) { return true; }));
}

}  // namespace
}  // namespace boardsim::testing
