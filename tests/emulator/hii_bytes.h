// Small builders of HII bytes for the emulator's HII tests: packages, string blocks and IFR
// opcodes written out by hand, so that tests can also write what firmware must never send.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <uefi/hii.h>
#include <uefi/ifr.h>

namespace boardsim::hii::testing {

struct Bytes {
  std::vector<uint8_t> data;

  Bytes &U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes &U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Bytes &U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Bytes &Guid(const EFI_GUID &g) {
    const auto *p = reinterpret_cast<const uint8_t *>(&g);
    data.insert(data.end(), p, p + sizeof(g));
    return *this;
  }
  Bytes &Ascii(const std::string &text) {
    data.insert(data.end(), text.begin(), text.end());
    return U8(0);
  }
  Bytes &Ucs2(const std::u16string &text) {
    for (char16_t c : text) U16(uint16_t(c));
    return U16(0);
  }
  Bytes &Append(const std::vector<uint8_t> &more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
};

inline constexpr EFI_GUID kListGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kStoreGuid = {0xaabbccdd, 0x1122, 0x3344, {9, 8, 7, 6, 5, 4, 3, 2}};

// A package: header with its length and type, then `body`.
inline std::vector<uint8_t> Package(uint8_t type, const std::vector<uint8_t> &body) {
  Bytes b;
  b.U32(uint32_t(body.size() + 4) | uint32_t(type) << 24).Append(body);
  return b.data;
}

// String package header body for `language`, followed by `blocks` (which should end with 0x00).
inline std::vector<uint8_t> StringPackageBytes(const std::string &language, const std::vector<uint8_t> &blocks) {
  Bytes b;
  uint32_t header = uint32_t(46 + language.size() + 1);
  b.U32(header).U32(header);
  for (int i = 0; i < 16; i++) b.U16(0);
  b.U16(1).Ascii(language).Append(blocks);
  return Package(EFI_HII_PACKAGE_STRINGS, b.data);
}

// UCS-2 string blocks for IDs 1.., then the end block.
inline std::vector<uint8_t> Ucs2Blocks(const std::vector<std::u16string> &texts) {
  Bytes b;
  for (const auto &text : texts) b.U8(EFI_HII_SIBT_STRING_UCS2).Ucs2(text);
  b.U8(EFI_HII_SIBT_END);
  return b.data;
}

// An IFR opcode: header with its length and scope bit, then `fields`.
inline std::vector<uint8_t> Op(uint8_t opcode, bool scope, const std::vector<uint8_t> &fields = {}) {
  std::vector<uint8_t> op{opcode, uint8_t((fields.size() + 2) | (scope ? 0x80 : 0))};
  op.insert(op.end(), fields.begin(), fields.end());
  return op;
}

inline std::vector<uint8_t> End() { return Op(EFI_IFR_END_OP, false); }

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::vector<uint8_t> FormsPackageBytes(const std::vector<uint8_t> &opcodes) {
  return Package(EFI_HII_PACKAGE_FORMS, opcodes);
}

// A package list: header, packages, end package.
inline std::vector<uint8_t> PackageListBytes(std::initializer_list<std::vector<uint8_t>> packages,
                                             const EFI_GUID &guid = kListGuid) {
  Bytes b;
  b.Guid(guid).U32(0);
  for (const auto &package : packages) b.Append(package);
  b.U32(4u | uint32_t(EFI_HII_PACKAGE_END) << 24);
  uint32_t length = uint32_t(b.data.size());
  std::memcpy(&b.data[16], &length, 4);
  return b.data;
}

}  // namespace boardsim::hii::testing
