// The status words the emulator and the fault sweep expect on the console: the firmware kit's
// own %r table, beyond "Security Violation" too, and the constant names of the report.
#include <gtest/gtest.h>

#include "core/status_names.h"

namespace boardsim {
namespace {

TEST(StatusTexts, AsTheFirmwarePrintsThemAndAsTheyAreNamed) {
  const struct {
    EFI_STATUS status;
    const char *text;
    const char *constant;
  } cases[] = {
      {EFI_SUCCESS, "Success", "EFI_SUCCESS"},
      {EFI_NOT_FOUND, "Not Found", "EFI_NOT_FOUND"},
      {ENCODE_ERROR(26), "Security Violation", "EFI_SECURITY_VIOLATION"},
      {ENCODE_ERROR(27), "CRC Error", "EFI_CRC_ERROR"},
      {ENCODE_ERROR(28), "End of Media", "EFI_END_OF_MEDIA"},
      {ENCODE_ERROR(29), "800000000000001D", "0x800000000000001d"},
      {ENCODE_ERROR(31), "End of File", "EFI_END_OF_FILE"},
      {ENCODE_ERROR(35), "HTTP Error", "EFI_HTTP_ERROR"},
      {ENCODE_ERROR(36), "8000000000000024", "0x8000000000000024"},
      {4, "Warning Buffer Too Small", "0x4"},
      {8, "00000008", "0x8"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(StatusText(c.status), c.text);
    EXPECT_EQ(StatusConstantName(c.status), c.constant);
  }
}

}  // namespace
}  // namespace boardsim
