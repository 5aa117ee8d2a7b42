/*
 * Strict text-to-number helpers: each parser works on a local value and stores it in `out` only
 * after the whole text has been accepted.
 */
#include "hex_text.h"

#include <charconv>

namespace boardsim {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t> &out, std::string &error) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size();) {
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    int high = HexDigitValue(text[i]);
    if (high < 0) {
      error = "not a hex digit at offset " + std::to_string(i);
      return false;
    }
    // Catches a lone last digit as well as a split byte: "001" fails at offset 2 and "0 1" at
    // offset 0.
    if (i + 1 >= text.size() || HexDigitValue(text[i + 1]) < 0) {
      error = "byte at offset " + std::to_string(i) + " needs two hex digits";
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + HexDigitValue(text[i + 1])));
    i += 2;
  }
  out = std::move(bytes);
  return true;
}

bool ParseUnsigned(std::string_view text, uint64_t &out) {
  int base = 10;
  // The prefix is stripped because from_chars does not accept it. A bare "0x" stays decimal and
  // fails at the 'x', as does "0X10".
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The error code covers overflow and text without a leading digit; the end test refuses trailing
  // characters, as in "12a".
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace boardsim
