#include "pe_image.h"

#include <pe_coff/pe_headers.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace boardsim {
namespace {

using binary::Inside;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void CopySections(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory) {
  std::memcpy(memory, file.data(), layout.sizeOfHeaders);
  for (const PeSection &section : layout.sections) {
    uint32_t copy = std::min(section.rawSize, section.virtualSize == 0 ? section.rawSize : section.virtualSize);  // raw data is padded to the file alignment
    std::memcpy(memory + section.virtualAddress, file.data() + section.rawOffset, copy);
  }
}

// The 64-bit addresses the relocations of LAYOUT's image, placed in IMAGE, say to relocate.
// False with ERROR for a block, a kind or a target a 64-bit image does not have.
bool ReadRelocations(std::span<const uint8_t> image, PeLayout &layout, std::string &error) {
  auto relocations = pe_coff::ReadBaseRelocations(image.subspan(layout.relocationsAt, layout.relocationsSize),
                                                  layout.relocationsAt, error);
  if (!relocations) return false;
  for (const pe_coff::BaseRelocation &relocation : *relocations) {
    if (relocation.type == pe_coff::kRelocationAbsolute) continue;
    if (relocation.type != pe_coff::kRelocationDir64) {
      error = "relocation type " + std::to_string(relocation.type) + " at " + Hex(relocation.rva) +
              " is not one a 64-bit image uses";
      return false;
    }
    if (!Inside(relocation.rva, 8, layout.sizeOfImage)) {
      error = "a relocation at " + Hex(relocation.rva) + " lies outside the image";
      return false;
    }
    layout.relocations.push_back(uint32_t(relocation.rva));
  }
  return true;
}

}  // namespace

std::optional<PeLayout> ReadPeImage(std::span<const uint8_t> file, uint16_t machine, std::string &error) {
  std::optional<pe_coff::PeHeaders> headers = pe_coff::ReadPeHeaders(file, error);
  if (!headers) return std::nullopt;
  const pe_coff::OptionalHeader64 &optional = headers->optional;
  PeLayout layout;
  layout.machine = headers->fileHeader.Machine;
  if (layout.machine != machine) {
    error = "an image for " + pe_coff::MachineName(layout.machine) + ", not " + pe_coff::MachineName(machine);
    return std::nullopt;
  }
  layout.entryPoint = optional.AddressOfEntryPoint;
  layout.imageBase = optional.ImageBase;
  layout.sizeOfImage = optional.SizeOfImage;
  layout.sizeOfHeaders = optional.SizeOfHeaders;
  if (layout.sizeOfImage == 0 || layout.sizeOfImage > kLargestPeImage) {
    error = "an image size of " + Hex(layout.sizeOfImage);
    return std::nullopt;
  }
  if (layout.sizeOfHeaders > layout.sizeOfImage) {
    error = "the headers (" + Hex(layout.sizeOfHeaders) + " bytes) reach past the image";
    return std::nullopt;
  }
  pe_coff::DataDirectory relocations = headers->Directory(pe_coff::kBaseRelocationDirectory);
  layout.relocationsAt = relocations.VirtualAddress;
  layout.relocationsSize = relocations.Size;
  if (!Inside(layout.relocationsAt, layout.relocationsSize, layout.sizeOfImage)) {
    error = "the relocations (" + Hex(layout.relocationsAt) + ", " + Hex(layout.relocationsSize) +
            " bytes) lie outside the image";
    return std::nullopt;
  }
  bool entryInCode = false;
  for (const pe_coff::SectionHeader &header : headers->sections) {
    PeSection section{header.VirtualAddress, header.VirtualSize, header.PointerToRawData, header.SizeOfRawData,
                      (header.Characteristics & (pe_coff::kSectionExecute | pe_coff::kSectionCode)) != 0,
                      (header.Characteristics & pe_coff::kSectionWrite) != 0};
    uint32_t extent = pe_coff::SectionExtent(header);
    if (section.executable && layout.entryPoint >= section.virtualAddress &&
        layout.entryPoint - section.virtualAddress < extent) {
      entryInCode = true;
    }
    layout.sections.push_back(section);
  }
  if (!entryInCode) {
    error = "the entry point " + Hex(layout.entryPoint) + " is not inside a code section of the image";
    return std::nullopt;
  }
  // The relocations are read where they lie once loaded: read them from a scratch copy.
  std::vector<uint8_t> scratch(layout.sizeOfImage);
  CopySections(file, layout, scratch.data());
  if (!ReadRelocations(scratch, layout, error)) return std::nullopt;
  return layout;
}

void PlacePeImage(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory, uint64_t address) {
  CopySections(file, layout, memory);
  uint64_t delta = address - layout.imageBase;
  for (uint32_t target : layout.relocations) {
    uint64_t value;
    std::memcpy(&value, memory + target, 8);
    value += delta;
    std::memcpy(memory + target, &value, 8);
  }
}

}  // namespace boardsim
