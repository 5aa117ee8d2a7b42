/*
 * Scans the whole section table of an x64 or AArch64 object and copies out the bytes of the
 * matching section, so the result does not depend on the caller's buffer.
 */
#include "coff_sections.h"

#include <binary/refusal.h>
#include <pe_coff/pe_layout.h>

namespace make_firmware_files {

using binary::Refuse;
using pe_coff::ReadAt;

std::optional<std::vector<uint8_t>> CoffSection(std::span<const uint8_t> object, const std::string &name,
                                                std::string &error) {
  auto header = ReadAt<pe_coff::FileHeader>(object, 0);
  if (!header) return Refuse(error, "too short for a COFF object");
  // The table offset below relies on the optional header size being zero.
  if ((header->Machine != pe_coff::kMachineX64 && header->Machine != pe_coff::kMachineAarch64) ||
      header->SizeOfOptionalHeader != 0)
    return Refuse(error, "not a COFF object for " + pe_coff::MachineName(pe_coff::kMachineX64) + " or " +
                             pe_coff::MachineName(pe_coff::kMachineAarch64));

  std::optional<std::vector<uint8_t>> found;
  // With a 20-byte file header and 40-byte section headers, index 2 is read at 20 + 2 * 40 = 100.
  const size_t table = sizeof(pe_coff::FileHeader);  // an object has no optional header
  for (size_t index = 0; index < header->NumberOfSections; index++) {
    auto section = ReadAt<pe_coff::SectionHeader>(object, table + index * sizeof(pe_coff::SectionHeader));
    if (!section) return Refuse(error, "the section table runs out of the file");
    if (pe_coff::SectionName(*section) != name) continue;
    // The loop runs on after a match so that a duplicate is caught here.
    if (found) return Refuse(error, "more than one section " + name);
    // Must come before subspan, which does not check its range.
    if (!binary::Inside(section->PointerToRawData, section->SizeOfRawData, object.size()))
      return Refuse(error, "section " + name + " runs out of the file");
    std::span<const uint8_t> data = object.subspan(section->PointerToRawData, section->SizeOfRawData);
    found.emplace(data.begin(), data.end());
  }
  // An empty section still counts as found.
  if (!found) error = "no section " + name;
  return found;
}

}  // namespace make_firmware_files
