/*
 * Converts string packages between their binary form and a map from string ID to text. Decoding
 * checks the header, then BlockDecoder walks the blocks, where IDs are not stored but counted up
 * from 1. Encoding runs one templated writer over either a byte vector or a byte counter, so the
 * size reported and the bytes made follow the same path. Duplicates carry a copy of the text plus
 * the ID of their original; SetStringText changes the whole group together, because the encoder
 * writes only a reference for a duplicate.
 */
#include "string_package.h"

#include <uefi/hii.h>

#include "byte_reader.h"

namespace boardsim::hii {
namespace {

constexpr size_t kLanguageOffset = 46;  // offset of Language in the package header
constexpr size_t kMinimumHeader = kLanguageOffset + 1;

bool Fail(DecodeError &error, std::string text, bool unsupported = false) {
  error.unsupported = unsupported;
  error.text = std::move(text);
  return false;
}

// Reads a NUL-terminated UCS-2 text starting at `at`, leaving `at` after its NUL.
bool ReadUcs2(const ByteReader &in, size_t &at, std::u16string &text) {
  text.clear();
  for (uint16_t unit;;) {
    if (!in.U16(at, unit)) return false;
    at += 2;
    if (unit == 0) return true;
    text.push_back(char16_t(unit));
  }
}

// SCSU text that uses no tag bytes: ASCII, plus the initial dynamic window for 0x80-0xFF.
bool ReadScsu(const ByteReader &in, size_t &at, std::u16string &text, DecodeError &error) {
  text.clear();
  for (uint8_t byte;;) {
    if (!in.U8(at, byte)) return Fail(error, "SCSU string runs past the end of the package");
    at++;
    if (byte == 0) return true;
    // The remaining values below 0x20 are SCSU tags, and skipping one would misread the bytes
    // after it.
    bool passThrough = byte == 0x09 || byte == 0x0A || byte == 0x0D || byte >= 0x20;
    if (!passThrough) return Fail(error, "SCSU string uses window tags, which the emulator does not decode", true);
    text.push_back(char16_t(byte));
  }
}

// Holds the ID for the next string across blocks, so one instance decodes one package, in a single
// Run. Results go straight into the output package, which keeps the strings read so far when a
// later block fails.
class BlockDecoder {
 public:
  BlockDecoder(const ByteReader &in, StringPackage &out, DecodeError &error) : in_(in), out_(out), error_(error) {}

  bool Run(size_t at) {
    for (;;) {
      uint8_t type;
      if (!in_.U8(at, type)) return Fail(error_, "string blocks end without an end block");
      size_t blockAt = at++;
      switch (type) {
      case EFI_HII_SIBT_END:
        return true;
      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_UCS2_FONT:
      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_UCS2_FONT:
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        if (!Strings(type, at)) return false;
        break;
      case EFI_HII_SIBT_DUPLICATE: {
        uint16_t original;
        if (!in_.U16(at, original)) return Truncated(blockAt);
        at += 2;
        // An original must come earlier in the package, as later blocks have not been read yet.
        auto it = out_.strings.find(original);
        if (it == out_.strings.end()) return Fail(error_, "duplicate block refers to string " +
                                                             std::to_string(original) + ", which is not defined");
        StringEntry duplicate = it->second;
        // Points a duplicate of a duplicate at the first original: if 2 duplicates 1 and 3
        // duplicates 2, then 3 stores 1. SetStringText relies on this to find a group with one
        // comparison.
        if (duplicate.duplicateOf == 0) duplicate.duplicateOf = original;
        if (!Assign(std::move(duplicate))) return false;
        break;
      }
      case EFI_HII_SIBT_SKIP1: {
        uint8_t count;
        if (!in_.U8(at, count)) return Truncated(blockAt);
        at += 1;
        if (!Skip(count)) return false;
        break;
      }
      case EFI_HII_SIBT_SKIP2: {
        uint16_t count;
        if (!in_.U16(at, count)) return Truncated(blockAt);
        at += 2;
        if (!Skip(count)) return false;
        break;
      }
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4:
        if (!Extended(type, blockAt, at)) return false;
        break;
      default:
        return Fail(error_, "unknown string block type " + std::to_string(type) + " at offset " +
                                std::to_string(blockAt));
      }
    }
  }

 private:
  bool Truncated(size_t blockAt) {
    return Fail(error_, "string block at offset " + std::to_string(blockAt) + " runs past the end of the package");
  }

  bool Assign(StringEntry entry) {
    // After ID 65535 is given out, the 16-bit counter wraps to 0, which is no string ID and here
    // means that the IDs are used up.
    if (next_ == 0) return Fail(error_, "more than 65535 strings");
    out_.strings[next_] = std::move(entry);
    next_ = uint16_t(next_ + 1);
    return true;
  }

  // Skipped IDs get no entry: with next_ at 5, a count of 3 leaves 5 to 7 undefined and the next
  // string becomes 8.
  bool Skip(uint32_t count) {
    if (next_ + count > 0x10000) return Fail(error_, "skip block goes past string ID 65535");
    next_ = uint16_t(next_ + count);
    return true;
  }

  bool Strings(uint8_t type, size_t &at) {
    bool font = type == EFI_HII_SIBT_STRING_UCS2_FONT || type == EFI_HII_SIBT_STRINGS_UCS2_FONT ||
                type == EFI_HII_SIBT_STRING_SCSU_FONT || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
    bool several = type == EFI_HII_SIBT_STRINGS_UCS2 || type == EFI_HII_SIBT_STRINGS_UCS2_FONT ||
                   type == EFI_HII_SIBT_STRINGS_SCSU || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
    // Holds only while the four SCSU types are numbered in a row with no UCS-2 type among them.
    bool scsu = type >= EFI_HII_SIBT_STRING_SCSU && type <= EFI_HII_SIBT_STRINGS_SCSU_FONT;
    size_t blockAt = at - 1;
    StringEntry entry;
    if (font) {
      if (!in_.U8(at, entry.fontId)) return Truncated(blockAt);
      entry.hasFont = true;
      at++;
    }
    uint16_t count = 1;
    if (several) {
      if (!in_.U16(at, count)) return Truncated(blockAt);
      at += 2;
    }
    for (uint16_t i = 0; i < count; i++) {
      if (scsu) {
        if (!ReadScsu(in_, at, entry.text, error_)) return false;
      } else if (!ReadUcs2(in_, at, entry.text)) {
        return Fail(error_, "string at offset " + std::to_string(blockAt) + " has no terminating NUL in the package");
      }
      // Assign takes a copy, so entry keeps its font for the next text of the block, while the
      // readers clear the old text.
      if (!Assign(entry)) return false;
    }
    return true;
  }

  bool Extended(uint8_t type, size_t blockAt, size_t &at) {
    uint32_t length = 0;
    bool ok;
    if (type == EFI_HII_SIBT_EXT1) {
      uint8_t value;
      ok = in_.U8(blockAt + 2, value);
      length = value;
    } else if (type == EFI_HII_SIBT_EXT2) {
      uint16_t value;
      ok = in_.U16(blockAt + 2, value);
      length = value;
    } else {
      ok = in_.U32(blockAt + 2, length);
    }
    // The length counts from the block's type byte, so it must cover the two type bytes and the
    // length field itself: 3, 4 or 6 bytes. Without this check a length of 0 would leave the
    // decoder on the same block forever.
    size_t header = type == EFI_HII_SIBT_EXT1 ? 3 : type == EFI_HII_SIBT_EXT2 ? 4 : 6;
    if (!ok || length < header || !in_.Has(blockAt, length)) return Truncated(blockAt);
    auto bytes = in_.Sub(blockAt, length);
    // Kept whole, header included, so that WriteStringPackage can copy it out unchanged. It uses
    // up no string ID.
    out_.extendedBlocks.emplace_back(bytes.begin(), bytes.end());
    at = blockAt + length;
    return true;
  }

  const ByteReader &in_;
  StringPackage &out_;
  DecodeError &error_;
  uint16_t next_ = 1;
};

void PutUcs2(std::vector<uint8_t> &out, const std::u16string &text) {
  for (char16_t unit : text) PutU16(out, uint16_t(unit));
  PutU16(out, 0);
}
template <typename Bytes> void PutBytes(std::vector<uint8_t> &out, const Bytes &bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Counts what an encoding writes without writing it: a string change is checked against the
// package's 24-bit length on every call, while the bytes are made only when exported.
struct ByteCount {
  size_t size = 0;
};
// The byte writers for vectors, beside the counting ones declared here.
using hii::PutU8;
using hii::PutU16;
using hii::PutU32;
// Without the using declarations above, these overloads would hide the vector versions from
// WriteStringPackage.
void PutU8(ByteCount &out, uint8_t) { out.size += 1; }
void PutU16(ByteCount &out, uint16_t) { out.size += 2; }
void PutU32(ByteCount &out, uint32_t) { out.size += 4; }
void PutUcs2(ByteCount &out, const std::u16string &text) { out.size += 2 * (text.size() + 1); }
template <typename Bytes> void PutBytes(ByteCount &out, const Bytes &bytes) { out.size += bytes.size(); }

// The package as EncodeStringPackage lays it out, its length field left 0.
template <typename Out> void WriteStringPackage(const StringPackage &package, Out &out) {
  // For the tag en-US this is 46 + 5 + 1 = 52. It is written twice below because the string
  // information starts right after the header.
  uint32_t headerSize = uint32_t(kLanguageOffset + package.language.size() + 1);
  PutU32(out, 0);  // package header, filled in at the end
  PutU32(out, headerSize);
  PutU32(out, headerSize);
  for (char16_t unit : package.languageWindow) PutU16(out, uint16_t(unit));
  PutU16(out, package.languageName);
  PutBytes(out, package.language);
  PutU8(out, 0);
  for (const auto &block : package.extendedBlocks) PutBytes(out, block);
  uint32_t next = 1;
  for (const auto &[id, entry] : package.strings) {
    // Turns missing IDs into skip blocks: after ID 4, an entry with ID 8 gives a gap of 3. The
    // entries must come in ascending order from 1, or the unsigned subtraction wraps to a huge
    // gap.
    for (uint32_t gap = id - next; gap > 0;) {
      if (gap <= 0xFF) {
        PutU8(out, EFI_HII_SIBT_SKIP1);
        PutU8(out, uint8_t(gap));
        gap = 0;
      } else {
        uint16_t step = uint16_t(gap > 0xFFFF ? 0xFFFF : gap);
        PutU8(out, EFI_HII_SIBT_SKIP2);
        PutU16(out, step);
        gap -= step;
      }
    }
    if (entry.duplicateOf != 0) {
      PutU8(out, EFI_HII_SIBT_DUPLICATE);
      PutU16(out, entry.duplicateOf);
      next = uint32_t(id) + 1;
      continue;
    }
    // Texts are written one per block in UCS-2, also those read from SCSU or multi-string blocks,
    // so a re-encoded package can differ in size from its source.
    if (entry.hasFont) {
      PutU8(out, EFI_HII_SIBT_STRING_UCS2_FONT);
      PutU8(out, entry.fontId);
    } else {
      PutU8(out, EFI_HII_SIBT_STRING_UCS2);
    }
    PutUcs2(out, entry.text);
    next = uint32_t(id) + 1;
  }
  PutU8(out, EFI_HII_SIBT_END);
}

}  // namespace

std::string StringPackage::PrimaryLanguage() const { return language.substr(0, language.find(';')); }

std::string StringPackage::SecondaryLanguages() const {
  size_t split = language.find(';');
  return split == std::string::npos ? std::string() : language.substr(split + 1);
}

bool SameLanguage(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // Folds ASCII letters only, whatever the C locale, so en-US equals en-us.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool DecodeStringPackage(std::span<const uint8_t> package, StringPackage &out, DecodeError &error) {
  ByteReader in(package);
  out = {};
  uint32_t headerSize, infoOffset;
  // The size test also covers the fixed fields up to offset 46, which lets the reads of the window
  // and the language name below go unchecked.
  if (package.size() < kMinimumHeader || !in.U32(4, headerSize) || !in.U32(8, infoOffset)) {
    return Fail(error, "string package shorter than its header");
  }
  if (headerSize < kMinimumHeader || headerSize > package.size()) {
    return Fail(error, "string package header size " + std::to_string(headerSize) + " does not fit the package");
  }
  if (infoOffset < headerSize || infoOffset > package.size()) {
    return Fail(error, "string information offset " + std::to_string(infoOffset) + " lies outside the package");
  }
  for (size_t i = 0; i < 16; i++) {
    uint16_t unit = 0;
    in.U16(12 + 2 * i, unit);
    out.languageWindow[i] = char16_t(unit);
  }
  in.U16(44, out.languageName);
  size_t end = kLanguageOffset;
  while (end < headerSize && package[end] != 0) end++;
  if (end == headerSize) return Fail(error, "language tag of the string package is not terminated in its header");
  out.language.assign(reinterpret_cast<const char *>(package.data()) + kLanguageOffset, end - kLanguageOffset);
  if (out.language.empty()) return Fail(error, "string package without a language tag");
  BlockDecoder blocks(in, out, error);
  return blocks.Run(infoOffset);
}

std::vector<uint8_t> EncodeStringPackage(const StringPackage &package) {
  std::vector<uint8_t> out;
  out.reserve(EncodedSize(package));
  WriteStringPackage(package, out);
  // Length in the low 24 bits, package type in the top 8. The size must stay below 2^24 or it
  // would spill into the type.
  SetU32(out, 0, uint32_t(out.size()) | (uint32_t(EFI_HII_PACKAGE_STRINGS) << 24));
  return out;
}

size_t EncodedSize(const StringPackage &package) {
  ByteCount count;
  WriteStringPackage(package, count);
  return count.size;
}

bool SetStringText(StringPackage &package, uint16_t id, const std::u16string &text, StringTexts *previous) {
  auto it = package.strings.find(id);
  if (it == package.strings.end()) return false;
  // Works on the group's original: if 5 duplicates 2, setting 5 changes 2, 5 and every other
  // duplicate of 2. A change to 5 alone would be lost on export, where a duplicate is written as a
  // reference.
  uint16_t root = it->second.duplicateOf != 0 ? it->second.duplicateOf : id;
  for (auto &[other, entry] : package.strings) {
    if (other != root && entry.duplicateOf != root) continue;
    if (previous != nullptr) previous->emplace_back(other, std::move(entry.text));
    entry.text = text;
  }
  return true;
}

// Moves the texts back, so a list can be used once. It must go to the package it came from, since
// operator[] would create an entry for an unknown ID.
void RestoreStringTexts(StringPackage &package, StringTexts &previous) {
  for (auto &[id, text] : previous) package.strings[id].text = std::move(text);
}

}  // namespace boardsim::hii
