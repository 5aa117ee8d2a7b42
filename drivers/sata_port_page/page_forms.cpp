// The "SATA Information" form: two port lines and two capacity lines with a blank subtitle
// between them, all grayed out while byte 0 of the variable "PasswordFlag" is 0x3C. The hidden
// numeric question only gives the gray-out condition its value.
#include <platform/setup_formset.h>
#include <uefi/uefi.h>
#include <uefi_kit/hii_package_builder.h>

#include "page_packages.h"
#include "page_string_ids.h"
#include "sata_guids.h"

using namespace hii_package_builder;

namespace {

// Built from the macro because gSataSetupFormsetGuid is a mutable object that constant evaluation
// cannot read. Both use the same macro, so the formset carries the GUID its package list is
// published under.
constexpr EFI_GUID kFormsetGuid = SATA_SETUP_FORMSET_GUID;

constexpr EFI_VARSTORE_ID kPasswordFlagVarStore = 0x1027;
constexpr EFI_FORM_ID kSataFormId = 0x1003;
constexpr EFI_QUESTION_ID kPasswordFlagQuestion = 1;
constexpr UINT16 kPasswordFlagLocked = 0x3C;
constexpr UINT16 kPasswordFlagSize = 32;

constexpr VOID End(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_END_OP, sizeof(EFI_IFR_END), false);
  EndOpCode(Sink, At);
}

constexpr VOID Text(PackageSink &Sink, EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_STRING_ID TextTwo) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_TEXT_OP, sizeof(EFI_IFR_TEXT), false);
  Sink.U16(Prompt);
  Sink.U16(Help);
  Sink.U16(TextTwo);
  EndOpCode(Sink, At);
}

constexpr VOID FormSet(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID), true);
  Sink.Guid(kFormsetGuid);
  Sink.U16(STR_SATA_INFO_TITLE);
  Sink.U16(STR_SATA_INFO_HELP);
  Sink.U8(1);  // one class GUID follows
  Sink.Guid(gSetupFormsetClassGuid);
  EndOpCode(Sink, At);
}

constexpr VOID DefaultStore(PackageSink &Sink, UINT16 DefaultId) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_DEFAULTSTORE_OP, sizeof(EFI_IFR_DEFAULTSTORE), false);
  Sink.U16(0);  // no name
  Sink.U16(DefaultId);
  EndOpCode(Sink, At);
}

constexpr CHAR8 kPasswordFlagName[] = "PasswordFlag";

constexpr VOID PasswordFlagVarStore(PackageSink &Sink) {
  // The fixed fields take 2 + 2 + 16 + 4 + 2 = 26 bytes and the name 13 with its terminator, so
  // the opcode is 39 bytes long. A name of another length also changes the totals asserted below.
  UINTN At = BeginOpCode(Sink, EFI_IFR_VARSTORE_EFI_OP,
                         OFFSET_OF(EFI_IFR_VARSTORE_EFI, Name) + sizeof(kPasswordFlagName), false);
  Sink.U16(kPasswordFlagVarStore);
  Sink.Guid(gPasswordFlagGuid);
  Sink.U32(EFI_VARIABLE_BOOTSERVICE_ACCESS);
  Sink.U16(kPasswordFlagSize);
  Sink.Ascii(kPasswordFlagName);
  EndOpCode(Sink, At);
}

constexpr VOID Form(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_FORM_OP, sizeof(EFI_IFR_FORM), true);
  Sink.U16(kSataFormId);
  Sink.U16(STR_SATA_INFO_TITLE);
  EndOpCode(Sink, At);
}

// The gray-out and disable opcodes are both a bare header, so one size serves both. The opcode
// emitted next must be the condition, and a later End must close the scope.
constexpr VOID ScopeOpener(PackageSink &Sink, UINT8 OpCode) {
  UINTN At = BeginOpCode(Sink, OpCode, sizeof(EFI_IFR_GRAY_OUT_IF), true);
  EndOpCode(Sink, At);
}

constexpr VOID PasswordFlagLocked(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_EQ_ID_VAL_OP, sizeof(EFI_IFR_EQ_ID_VAL), false);
  Sink.U16(kPasswordFlagQuestion);
  Sink.U16(kPasswordFlagLocked);
  EndOpCode(Sink, At);
}

// A subtitle that opens a scope needs its own End even with nothing nested in it. Without that,
// the End meant for the gray-out would close the subtitle instead.
constexpr VOID BlankSubtitle(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_SUBTITLE_OP, sizeof(EFI_IFR_SUBTITLE), true);
  Sink.U16(STR_EMPTY);
  Sink.U16(0);
  Sink.U8(0);
  EndOpCode(Sink, At);
  End(Sink);
}

constexpr VOID AlwaysTrue(PackageSink &Sink) {
  UINTN At = BeginOpCode(Sink, EFI_IFR_TRUE_OP, sizeof(EFI_IFR_TRUE), false);
  EndOpCode(Sink, At);
}

// Question 1: byte 0 of "PasswordFlag", an unsigned decimal 0-255.
constexpr VOID PasswordFlagQuestion(PackageSink &Sink) {
  // The one-byte size flag makes minimum, maximum and step one byte each, matching the U8 layout:
  // 2 header, 11 question, 1 flags and 3 range bytes give 17.
  UINTN At = BeginOpCode(Sink, EFI_IFR_NUMERIC_OP, sizeof(EFI_IFR_NUMERIC_U8), true);
  Sink.U16(0);  // Prompt
  Sink.U16(0);  // Help
  Sink.U16(kPasswordFlagQuestion);
  Sink.U16(kPasswordFlagVarStore);
  Sink.U16(0);  // VarOffset
  Sink.U8(0);   // question flags
  Sink.U8(EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC);
  Sink.U8(0);    // Minimum
  Sink.U8(255);  // Maximum
  Sink.U8(0);    // Step
  EndOpCode(Sink, At);
  End(Sink);
}

constexpr VOID DescribeFormsPackage(PackageSink &Sink) {
  UINTN Package = BeginPackage(Sink, EFI_HII_PACKAGE_FORMS);
  FormSet(Sink);
  DefaultStore(Sink, EFI_HII_DEFAULT_CLASS_STANDARD);
  DefaultStore(Sink, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  PasswordFlagVarStore(Sink);
  Form(Sink);
  ScopeOpener(Sink, EFI_IFR_GRAY_OUT_IF_OP);
  PasswordFlagLocked(Sink);
  // The last argument is the value shown beside the prompt. The opcode holds only its string ID,
  // so UpdateSataName can replace the text at run time without touching these bytes.
  Text(Sink, STR_SATA_PORT0, STR_EMPTY, STR_SATA_PORT0_NAME);
  Text(Sink, STR_VOLUME, STR_EMPTY, STR_SATA_PORT0_VOLUME);
  BlankSubtitle(Sink);
  Text(Sink, STR_SATA_PORT1, STR_EMPTY, STR_SATA_PORT1_NAME);
  Text(Sink, STR_VOLUME, STR_EMPTY, STR_SATA_PORT1_VOLUME);
  End(Sink);  // gray-out
  // The condition is the constant TRUE, so this scope is disabled at all times and the question
  // never becomes a line on the page. It sits outside the gray-out scope, which is already closed.
  ScopeOpener(Sink, EFI_IFR_DISABLE_IF_OP);
  AlwaysTrue(Sink);
  PasswordFlagQuestion(Sink);
  End(Sink);  // disable
  End(Sink);  // form
  End(Sink);  // formset
  EndPackage(Sink, Package, EFI_HII_PACKAGE_FORMS);
}

constexpr VOID DescribeFormsArray(PackageSink &Sink) {
  UINTN At = BeginPackageArray(Sink);
  DescribeFormsPackage(Sink);
  EndPackageArray(Sink, At);
}

static_assert(sizeof(kPasswordFlagName) == 13);
// An opcode added, dropped or resized changes this sum and stops the build. For example, one more
// text line adds 8 bytes, making 188 here, 184 below and 192 for the array.
static_assert(MeasureDescription<DescribeFormsPackage>() == 180, "forms package");
static_assert(MeasureDescription<DescribeFormsPackage>() - sizeof(EFI_HII_PACKAGE_HEADER) == 176, "opcodes");

constexpr auto kFormsArray = BuildPackageArray<DescribeFormsArray>();
static_assert(sizeof(kFormsArray.Bytes) == SATA_PAGE_FORMS_SIZE, "forms package array");
static_assert(kFormsArray.Bytes[0] == SATA_PAGE_FORMS_SIZE && kFormsArray.Bytes[1] == 0);

}  // namespace

// The extern declaration in page_packages.h gives this const pointer external linkage; the array
// itself stays private to this file.
const UINT8 *const SataPortPageForms = kFormsArray.Bytes;
