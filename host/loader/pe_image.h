// PE32+ images as firmware loads them: the headers read with the one PE reader
// (<pe_coff/pe_headers.h>) and judged for loading, the sections copied to where they run, and
// the base relocations applied for that address.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pe_coff/pe_layout.h>

namespace boardsim {

struct PeSection {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
  bool executable;
  bool writable;
};

struct PeLayout {
  uint16_t machine = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;  // offset in the image
  uint64_t imageBase = 0;   // the address the image was linked for
  uint32_t relocationsAt = 0, relocationsSize = 0;
  std::vector<uint32_t> relocations;  // offsets of the 64-bit addresses to relocate
  std::vector<PeSection> sections;
};

// The largest image loaded: far above any driver, far below what a bad header could ask for.
inline constexpr uint32_t kLargestPeImage = 16u << 20;

// Checks FILE as a PE32+ image for MACHINE (pe_coff::kMachine*): headers inside the file,
// sections inside the file and the image, relocations of the kinds a 64-bit image carries and
// inside the image, an entry point inside an executable section. ERROR says what is wrong, for a
// person.
std::optional<PeLayout> ReadPeImage(std::span<const uint8_t> file, uint16_t machine, std::string &error);

// Copies the headers and sections of FILE into MEMORY (LAYOUT.sizeOfImage bytes, zeroed by the
// caller) and relocates the image for ADDRESS.
void PlacePeImage(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory, uint64_t address);

}  // namespace boardsim
