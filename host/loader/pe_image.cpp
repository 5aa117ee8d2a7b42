/*
 * Checks a PE image and places it in memory at a chosen address, in two stages. ReadPeImage turns
 * the file into a PeLayout, refusing an image of the wrong machine, subsystem or shape, and
 * collects the relocations in the order they must be applied. PlacePeImage then copies the
 * sections and patches the addresses from that layout, repeating none of the checks. CanRunAt
 * belongs between the two: it tells whether the image may run at an address other than its linked
 * one.
 */
#include "pe_image.h"

#include <pe_coff/pe_headers.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace boardsim {
namespace {

using binary::Inside;

// The longest text is "0x", 16 digits and the terminator, 19 bytes, so the buffer can't cut it
// short.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Serves both the scratch copy and the final placement, so relocation offsets mean the same in
// both. Bytes that no header or section covers are not cleared: the scratch vector starts zeroed,
// but PlacePeImage's memory keeps there whatever the caller left.
void CopySections(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory) {
  std::memcpy(memory, file.data(), layout.sizeOfHeaders);
  for (const PeSection &section : layout.sections) {
    // Raw 0x600 with virtual 0x5A0 copies 0x5A0 bytes; raw 0x200 with virtual 0x1000 copies 0x200
    // and leaves the rest alone. A virtual size of 0 means the raw size counts.
    uint32_t copy = std::min(section.rawSize, section.virtualSize == 0 ? section.rawSize : section.virtualSize);  // raw data is padded to the file alignment
    std::memcpy(memory + section.virtualAddress, file.data() + section.rawOffset, copy);
  }
}

// Used only in the message for a refused subsystem, so the accepted ones are not listed.
const char *SubsystemName(uint16_t subsystem) {
  switch (subsystem) {
    case 1: return "native";
    case 2: return "a Windows GUI program";
    case 3: return "a Windows console program";
    case pe_coff::kSubsystemEfiRom: return "an EFI option ROM";
    default: return "unknown";
  }
}

// How many bytes each kind of relocation the firmware's loader applies changes.
unsigned RelocatedBytes(uint16_t type) {
  // Zero marks a type ReadRelocations refuses. HIGHADJ takes two entries but changes only the two
  // bytes at its own target.
  switch (type) {
    case pe_coff::kRelocationHigh:
    case pe_coff::kRelocationLow:
    case pe_coff::kRelocationHighAdjust: return 2;
    case pe_coff::kRelocationHighLow: return 4;
    case pe_coff::kRelocationDir64: return 8;
    default: return 0;
  }
}

// The relocations of LAYOUT's image, placed in IMAGE, as the firmware's loader applies them.
// False with ERROR for a block, a kind or a target it would refuse.
bool ReadRelocations(std::span<const uint8_t> image, PeLayout &layout, std::string &error) {
  auto relocations = pe_coff::ReadBaseRelocations(image.subspan(layout.relocationsAt, layout.relocationsSize),
                                                  layout.relocationsAt, error);
  if (!relocations) return false;
  for (size_t i = 0; i < relocations->size(); i++) {
    const pe_coff::BaseRelocation &relocation = (*relocations)[i];
    // Padding entries must be passed over before the width check, which would refuse them as an
    // unknown type.
    if (relocation.type == pe_coff::kRelocationAbsolute) continue;
    unsigned bytes = RelocatedBytes(relocation.type);
    if (bytes == 0) {
      error = "relocation type " + std::to_string(relocation.type) + " at " + Hex(relocation.rva) +
              " is not one the firmware's loader applies";
      return false;
    }
    // The whole field must fit, not just its first byte: in an image of 0x3000 bytes a DIR64 at
    // 0x2FF8 passes and one at 0x2FFC fails. PlacePeImage writes to these offsets without checking
    // again.
    if (!Inside(relocation.rva, bytes, layout.sizeOfImage)) {
      error = "a relocation at " + Hex(relocation.rva) + " lies outside the image";
      return false;
    }
    PeRelocation applied{uint32_t(relocation.rva), relocation.type};
    // A HIGHADJ relocation takes the entry after it for the low half of the address.
    if (relocation.type == pe_coff::kRelocationHighAdjust) {
      // Advancing the loop's own index consumes the second entry, which would otherwise be read as
      // a relocation itself.
      if (++i == relocations->size()) {
        error = "the HIGHADJ relocation at " + Hex(relocation.rva) + " has no entry after it";
        return false;
      }
      const pe_coff::BaseRelocation &low = (*relocations)[i];
      // Joins the 16 bits again that were split into type and page offset: type 8 with address
      // 0x3123 gives 0x8123, given a page address that is a multiple of 0x1000.
      applied.lowHalf = uint16_t((low.type << 12) | (low.rva & 0x0FFF));
    }
    layout.relocations.push_back(applied);
  }
  return true;
}

}  // namespace

// Stops at the first failed check with the reason in `error`. The returned layout holds offsets
// and sizes but not the file's bytes, so PlacePeImage needs the same file again.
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
  // What the DXE core loads; anything else it refuses.
  layout.subsystem = optional.Subsystem;
  if (layout.subsystem != pe_coff::kSubsystemEfiBootServiceDriver && layout.subsystem != pe_coff::kSubsystemEfiRuntimeDriver &&
      layout.subsystem != pe_coff::kSubsystemEfiApplication) {
    error = "subsystem " + std::to_string(layout.subsystem) + " (" + SubsystemName(layout.subsystem) +
            ") is no UEFI driver or application";
    return std::nullopt;
  }
  layout.entryPoint = optional.AddressOfEntryPoint;
  layout.imageBase = optional.ImageBase;
  layout.sizeOfImage = optional.SizeOfImage;
  layout.sizeOfHeaders = optional.SizeOfHeaders;
  // Must come before the scratch copy below is allocated, since the size is whatever the file
  // claims.
  if (layout.sizeOfImage == 0 || layout.sizeOfImage > kLargestPeImage) {
    error = "an image size of " + Hex(layout.sizeOfImage);
    return std::nullopt;
  }
  if (layout.sizeOfHeaders > layout.sizeOfImage) {
    error = "the headers (" + Hex(layout.sizeOfHeaders) + " bytes) reach past the image";
    return std::nullopt;
  }
  // A directory list too short to hold a relocation entry counts as stripped too. An entry of size
  // 0 does not: such an image has nothing to adjust and CanRunAt lets it go anywhere.
  layout.relocationsStripped = (headers->fileHeader.Characteristics & pe_coff::kFileRelocsStripped) != 0 ||
                               headers->directories.size() <= pe_coff::kBaseRelocationDirectory;
  pe_coff::DataDirectory relocations = headers->Directory(pe_coff::kBaseRelocationDirectory);
  layout.relocationsAt = relocations.VirtualAddress;
  layout.relocationsSize = relocations.Size;
  // ReadRelocations takes a subspan at this place, which is undefined behaviour if it lies out of
  // range.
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
    // Comparing the distance from the section's start avoids a sum that could wrap. For a section
    // at 0x1000 with extent 0x800, entry point 0x17FF is accepted and 0x1800 is not.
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

// Ask this before PlacePeImage, which does not: a stripped image placed elsewhere would keep its
// linked addresses.
bool CanRunAt(const PeLayout &layout, uint64_t address, std::string &error) {
  if (!layout.relocationsStripped || address == layout.imageBase) return true;
  error = "the image must run at " + Hex(address) + " but was linked for " + Hex(layout.imageBase) +
          ", and its relocations are stripped";
  return false;
}

// `memory` is where the bytes are written and must hold sizeOfImage bytes; `address` is where the
// image will run, and only it enters the arithmetic.
void PlacePeImage(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory, uint64_t address) {
  CopySections(file, layout, memory);
  // Moving down wraps, and the additions wrap back: from base 0x140000000 to 0x80000000, a stored
  // 0x140001000 becomes 0x80001000.
  uint64_t delta = address - layout.imageBase;
  // The return type of `change` sets how many bytes are read and written, and must agree with
  // RelocatedBytes, whose width was used for the bounds check. The copies allow a field at an
  // unaligned offset.
  auto adjust = [&](uint32_t offset, auto change) {
    using T = decltype(change(0));
    T value;
    std::memcpy(&value, memory + offset, sizeof(T));
    value = change(value);
    std::memcpy(memory + offset, &value, sizeof(T));
  };
  for (const PeRelocation &relocation : layout.relocations) {
    switch (relocation.type) {
      case pe_coff::kRelocationDir64:
        adjust(relocation.offset, [&](uint64_t value) { return uint64_t(value + delta); });
        break;
      case pe_coff::kRelocationHighLow:
        adjust(relocation.offset, [&](uint32_t value) { return uint32_t(value + uint32_t(delta)); });
        break;
      case pe_coff::kRelocationHigh:
        // Adds only the delta's upper half, 0x1234 for a delta of 0x12345678; no carry from the
        // low half is taken in.
        adjust(relocation.offset, [&](uint16_t value) { return uint16_t(value + uint16_t(uint32_t(delta) >> 16)); });
        break;
      case pe_coff::kRelocationLow:
        adjust(relocation.offset, [&](uint16_t value) { return uint16_t(value + uint16_t(delta)); });
        break;
      case pe_coff::kRelocationHighAdjust:
        // The 32-bit address is the high half here and the entry's low half; rounded, its new
        // high half goes back.
        adjust(relocation.offset, [&](uint16_t value) {
          // The low half is signed. With 0x1234 here, low half 0x9000 and delta 0x10000, the
          // address is 0x12339000; moved and rounded it is 0x12351000, so 0x1235 is stored. Adding
          // the low half to that, as a signed number, gives the moved address 0x12349000.
          uint32_t whole = (uint32_t(value) << 16) + uint32_t(int32_t(int16_t(relocation.lowHalf)));
          whole += uint32_t(delta) + 0x8000;
          return uint16_t(whole >> 16);
        });
        break;
    }
  }
}

}  // namespace boardsim
