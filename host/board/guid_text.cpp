/*
 * Converts GUIDs between text and the 16 bytes in memory order, with one offset table serving both
 * directions. For "dd164ffe-347a-..." byte 0 comes from offset 6 and is 0xfe, byte 3 from offset 0
 * and is 0xdd.
 */
#include "guid_text.h"

#include <array>

#include "hex_text.h"

namespace boardsim {
namespace {

// Where each of the 16 bytes sits in the text: Data1..Data3 are written big-endian but stored
// little-endian, Data4 is stored as written.
constexpr std::array<int, 16> kTextOffsetOfByte = {6,  4,  2,  0,  11, 9,  16, 14,
                                                   19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

bool ParseGuid(std::string_view text, Guid &out) {
  if (text.size() != 36) return false;
  // Checks the whole text before converting, so the second loop never meets the -1 of a non-digit
  // or reads past the end.
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place != (text[i] == '-')) return false;
    if (!dash_place && HexDigitValue(text[i]) < 0) return false;
  }
  Guid guid;
  for (size_t i = 0; i < guid.bytes.size(); ++i) {
    int at = kTextOffsetOfByte[i];
    guid.bytes[i] = static_cast<uint8_t>(HexDigitValue(text[at]) * 16 + HexDigitValue(text[at + 1]));
  }
  out = guid;
  return true;
}

std::string FormatGuid(const Guid &guid) {
  // The template supplies the dashes; the loop overwrites all 32 zeros, two per byte.
  std::string text = "00000000-0000-0000-0000-000000000000";
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < guid.bytes.size(); ++i) {
    int at = kTextOffsetOfByte[i];
    text[at] = kDigits[guid.bytes[i] >> 4];
    text[at + 1] = kDigits[guid.bytes[i] & 0xF];
  }
  return text;
}

}  // namespace boardsim
