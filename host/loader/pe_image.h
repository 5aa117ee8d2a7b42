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

// One base relocation the loader applies: where, how (pe_coff::kRelocation*), and for a
// HIGHADJ relocation the low half of the address, which the entry after it holds.
struct PeRelocation {
  uint32_t offset;
  uint16_t type;
  uint16_t lowHalf = 0;
};

struct PeLayout {
  uint16_t machine = 0;
  uint16_t subsystem = 0;   // pe_coff::kSubsystemEfi*
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;  // offset in the image
  uint64_t imageBase = 0;   // the address the image was linked for
  // The image cannot be moved from imageBase: its relocations were stripped, or it has no
  // relocation directory.
  bool relocationsStripped = false;
  uint32_t relocationsAt = 0, relocationsSize = 0;
  std::vector<PeRelocation> relocations;
  std::vector<PeSection> sections;
  bool IsApplication() const { return subsystem == pe_coff::kSubsystemEfiApplication; }
};

// The largest image loaded: far above any driver, far below what a bad header could ask for.
inline constexpr uint32_t kLargestPeImage = 16u << 20;

// Checks FILE as a PE32+ image for MACHINE (pe_coff::kMachine*) that the DXE core would load:
// a boot-service driver, runtime driver or application; headers inside the file, sections
// inside the file and the image, relocations of the kinds the firmware's loader applies and
// inside the image, an entry point inside an executable section. ERROR says what is wrong, for
// a person.
std::optional<PeLayout> ReadPeImage(std::span<const uint8_t> file, uint16_t machine, std::string &error);

// Whether the image of LAYOUT can run at ADDRESS: anywhere when it carries its relocations;
// only where it was linked for when they are stripped. False with ERROR when not.
bool CanRunAt(const PeLayout &layout, uint64_t address, std::string &error);

// Copies the headers and sections of FILE into MEMORY (LAYOUT.sizeOfImage bytes, zeroed by the
// caller) and relocates the image for ADDRESS.
void PlacePeImage(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory, uint64_t address);

}  // namespace boardsim
