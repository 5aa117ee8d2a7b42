// A string package decoded into its strings by ID, and encoded back. Encoding is canonical: the
// header, the font blocks, then every string in ID order with skip blocks over the gaps, and
// the end block; a duplicate stays a DUPLICATE block. A package that used only single UCS-2
// string blocks from ID 1 up comes back byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "decode_error.h"

namespace boardsim::hii {

struct StringEntry {
  std::u16string text;  // as stored, control characters (0xFFF1, 0xFFF0) included
  bool hasFont = false;
  uint8_t fontId = 0;
  // The ID whose string this one is (a DUPLICATE block), 0 for a string of its own. The two
  // are one string: a change to either changes both.
  uint16_t duplicateOf = 0;
};

struct StringPackage {
  std::array<char16_t, 16> languageWindow{};
  uint16_t languageName = 0;  // string ID of the language's own name
  std::string language;       // the Language field: primary tag, then ';'-separated secondary ones
  std::map<uint16_t, StringEntry> strings;
  std::vector<std::vector<uint8_t>> extendedBlocks;  // font definitions and other extended blocks

  std::string PrimaryLanguage() const;
  std::string SecondaryLanguages() const;  // ';'-separated, empty when none
};

// Decodes a whole string package, its 4-byte package header included.
bool DecodeStringPackage(std::span<const uint8_t> package, StringPackage &out, DecodeError &error);
std::vector<uint8_t> EncodeStringPackage(const StringPackage &package);
// The length EncodeStringPackage gives, without encoding.
size_t EncodedSize(const StringPackage &package);

// Texts by string ID, as they were before a change.
using StringTexts = std::vector<std::pair<uint16_t, std::u16string>>;

// Sets the text of string `id` and of every string that is the same one through a DUPLICATE
// block; false when the package has no string `id`. `previous`, when given, receives the texts
// it replaced, for RestoreStringTexts.
bool SetStringText(StringPackage &package, uint16_t id, const std::u16string &text, StringTexts *previous = nullptr);
void RestoreStringTexts(StringPackage &package, StringTexts &previous);

// Language tags compare without regard to letter case.
bool SameLanguage(const std::string &a, const std::string &b);

}  // namespace boardsim::hii
