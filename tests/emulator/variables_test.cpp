// UEFI variable semantics.
#include <gtest/gtest.h>

#include "services/variables.h"

namespace boardsim {
namespace {

// Shared by each Set and Get here, so variables differ by name alone.
const EFI_GUID kVendor = {0xdd164ffe, 0x347a, 0x4550, {0x90, 0x75, 0x2c, 0xe9, 0x6f, 0x37, 0x4f, 0x11}};
constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The steps share one store and depend on their order: the refused Sets need the variable still
// there, and the last two calls need it deleted.
TEST(Variables, SizesAttributesAndDeletion) {
  VariableStore store;
  CHAR16 name[] = u"Flag";
  uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(store.Set(name, &kVendor, kBs, 3, data), EFI_SUCCESS);

  uint8_t out[3] = {};
  // In and out: 2 is one byte short of the 3 stored, so the first Get fails and writes 3 here,
  // which lets the identical second call succeed.
  UINTN size = 2;
  UINT32 attributes = 0;
  EXPECT_EQ(store.Get(name, &kVendor, &attributes, &size, out), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(store.Get(name, &kVendor, &attributes, &size, out), EFI_SUCCESS);
  EXPECT_EQ(attributes, kBs);
  EXPECT_EQ(out[2], 3);

  EXPECT_EQ(store.Set(name, &kVendor, kNvBs, 3, data), EFI_INVALID_PARAMETER) << "attributes of a variable stay";
  // Runtime access without boot-services access is refused as a combination in itself, besides
  // differing from the stored attributes.
  EXPECT_EQ(store.Set(name, &kVendor, EFI_VARIABLE_RUNTIME_ACCESS, 3, data), EFI_INVALID_PARAMETER);
  // A size of 0 with the stored attributes deletes; repeating it below gives EFI_NOT_FOUND, not a
  // second success.
  EXPECT_EQ(store.Set(name, &kVendor, kBs, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(store.Get(name, &kVendor, nullptr, &size, out), EFI_NOT_FOUND);
  EXPECT_EQ(store.Set(name, &kVendor, kBs, 0, nullptr), EFI_NOT_FOUND);
}

constexpr UINT32 kNv = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 kRt = EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// SetVariable on a stored boot-services variable "Flag", as the DXE core's variable driver
// answers it.
TEST(Variables, SetRefusalsAndDeletes) {
  const struct {
    const char *what;
    UINT32 attributes;
    UINTN size;
    EFI_STATUS status;
    // Whether "Flag" is still stored after the call: a refused Set must not remove it.
    bool stays;
  } cases[] = {
      {"NV without BS, as a delete", kNv, 0, EFI_INVALID_PARAMETER, true},
      {"NV without BS, with data", kNv, 1, EFI_INVALID_PARAMETER, true},
      {"RT without BS, as a delete", kRt, 0, EFI_INVALID_PARAMETER, true},
      {"delete with other attributes", kBsRt, 0, EFI_INVALID_PARAMETER, true},
      {"delete with other attributes, NV", kNvBs, 0, EFI_INVALID_PARAMETER, true},
      {"too large for the store", kBs, VariableStore::kMaxVariableSize, EFI_INVALID_PARAMETER, true},
      {"delete with the stored attributes", kBs, 0, EFI_SUCCESS, false},
      {"delete without attributes", 0, 0, EFI_SUCCESS, false},
      {"delete without attributes, with data", 0, 1, EFI_SUCCESS, false},
  };
  // As long as the largest size in the table, so that no case states more bytes than the buffer
  // holds.
  std::vector<uint8_t> data(VariableStore::kMaxVariableSize, 5);
  for (const auto &c : cases) {
    // A new store for each case, since some cases delete the variable.
    VariableStore store;
    CHAR16 name[] = u"Flag";
    ASSERT_EQ(store.Set(name, &kVendor, kBs, 1, data.data()), EFI_SUCCESS);
    // The data pointer is non-null even for deletes: size 0 or attributes 0 makes the delete, the
    // latter even with a size of 1.
    EXPECT_EQ(store.Set(name, &kVendor, c.attributes, c.size, data.data()), c.status) << c.what;
    EXPECT_EQ(store.all().size(), c.stays ? 1u : 0u) << c.what;
  }
}

TEST(Variables, BufferTooSmallStillGivesTheAttributes) {
  VariableStore store;
  CHAR16 name[] = u"Flag";
  uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(store.Set(name, &kVendor, kNvBs, 3, data), EFI_SUCCESS);
  // Size 0 with a null buffer is how a caller asks for the size before allocating.
  UINTN size = 0;
  UINT32 attributes = 0;
  EXPECT_EQ(store.Get(name, &kVendor, &attributes, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(attributes, kNvBs);
}

TEST(Variables, ResetKeepsOnlyNonVolatileOnes) {
  VariableStore store;
  CHAR16 keep[] = u"Keep", drop[] = u"Drop";
  uint8_t byte = 7;
  store.Set(keep, &kVendor, kNvBs, 1, &byte);
  store.Set(drop, &kVendor, kBs, 1, &byte);
  store.Reset();
  // Fatal on failure, because the next line indexes the first element.
  ASSERT_EQ(store.all().size(), 1u);
  EXPECT_EQ(store.all()[0].name, u"Keep");
}

}  // namespace
}  // namespace boardsim
