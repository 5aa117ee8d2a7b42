#include "coff_sections.h"

#include <cstring>

namespace make_firmware_files {
namespace {

#pragma pack(push, 1)
struct CoffFileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};
struct CoffSectionHeader {
  char Name[8];  // NUL-padded; a longer name is "/<offset>" into the string table
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};
#pragma pack(pop)
static_assert(sizeof(CoffFileHeader) == 20 && sizeof(CoffSectionHeader) == 40);

constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;

}  // namespace

std::optional<std::vector<uint8_t>> CoffSection(std::span<const uint8_t> object, const std::string &name,
                                                std::string &error) {
  CoffFileHeader header;
  if (object.size() < sizeof header) return error = "too short for a COFF object", std::nullopt;
  std::memcpy(&header, object.data(), sizeof header);
  if ((header.Machine != kMachineX64 && header.Machine != kMachineArm64) || header.SizeOfOptionalHeader != 0)
    return error = "not a COFF object for X64 or AArch64", std::nullopt;
  size_t table = sizeof header;
  if (object.size() - table < size_t(header.NumberOfSections) * sizeof(CoffSectionHeader))
    return error = "the section table runs out of the file", std::nullopt;

  std::optional<std::vector<uint8_t>> found;
  for (size_t index = 0; index < header.NumberOfSections; index++) {
    CoffSectionHeader section;
    std::memcpy(&section, object.data() + table + index * sizeof section, sizeof section);
    if (std::string(section.Name, strnlen(section.Name, sizeof section.Name)) != name) continue;
    if (found) return error = "more than one section " + name, std::nullopt;
    if (section.PointerToRawData > object.size() || object.size() - section.PointerToRawData < section.SizeOfRawData)
      return error = "section " + name + " runs out of the file", std::nullopt;
    const uint8_t *data = object.data() + section.PointerToRawData;
    found.emplace(data, data + section.SizeOfRawData);
  }
  if (!found) error = "no section " + name;
  return found;
}

}  // namespace make_firmware_files
