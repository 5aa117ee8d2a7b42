/*
 * Keeps the loaded images by base address and renders them as the XML that gdb reads to place
 * symbols. The session computes the companion path and first section offset with the two free
 * functions, then stores them through Add; Xml adds base and offset when asked. Nothing here opens
 * a file.
 */
#include "library_list.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace boardsim::debugger {
namespace {

std::string XmlText(const std::string &text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Copies instead of casting, since header fields may be unaligned; a field outside the bytes reads
// as zero, so callers need no bounds checks of their own.
template <typename T> T Field(std::span<const uint8_t> bytes, size_t at) {
  T value{};
  if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

}  // namespace

void LibraryList::Add(uint64_t base, const std::string &companion, uint64_t firstSection) {
  // A second image at the same base replaces the first.
  libraries_[base] = {companion, firstSection};
}

void LibraryList::Remove(uint64_t base) { libraries_.erase(base); }

std::string LibraryList::Xml() const {
  std::string xml = "<library-list>\n";
  for (const auto &[base, library] : libraries_) {
    char address[24];
    // Base 0x80000000 with a first section at 0x1000 is listed as 0x80001000.
    std::snprintf(address, sizeof(address), "0x%llx", static_cast<unsigned long long>(base + library.firstSection));
    xml += "  <library name=\"" + XmlText(library.companion) + "\"><segment address=\"" + address + "\"/></library>\n";
  }
  return xml + "</library-list>\n";
}

std::string CompanionPath(const std::string &imagePath) {
  std::filesystem::path path(imagePath);
  path.replace_extension(".debug");
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Normalized as text only, so the companion need not exist; if the current folder cannot be had,
  // the path stays as given.
  return (error ? path : absolute.lexically_normal()).string();
}

uint64_t FirstSectionOffset(std::span<const uint8_t> headers) {
  if (Field<uint16_t>(headers, 0) != 0x5A4D) return 0;  // "MZ"
  uint32_t pe = Field<uint32_t>(headers, 0x3C);
  if (Field<uint32_t>(headers, pe) != 0x00004550) return 0;  // "PE\0\0"
  uint16_t sections = Field<uint16_t>(headers, pe + 6);
  uint16_t optionalSize = Field<uint16_t>(headers, pe + 20);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header: 0x80 + 24 + 0xF0 = 0x188.
  size_t table = size_t(pe) + 24 + optionalSize;
  uint64_t lowest = 0;
  for (uint16_t i = 0; i < sections; i++) {
    size_t entry = table + 40 * size_t(i);
    if (entry + 40 > headers.size()) break;
    uint32_t address = Field<uint32_t>(headers, entry + 12);
    // Sections need not be in order, so the smallest nonzero address is kept: 0x2000, then 0x1000,
    // gives 0x1000.
    if (address != 0 && (lowest == 0 || address < lowest)) lowest = address;
  }
  return lowest;
}

}  // namespace boardsim::debugger
