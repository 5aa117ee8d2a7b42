// A small reader of PE32+ images: the headers, the section table and the base relocations,
// as far as the image check needs them. Every offset is checked against the file, so a damaged
// image is refused with a reason instead of being read out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

// Why an image could not be read.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint16_t kSubsystemEfiBootServiceDriver = 11;

// File header characteristics.
constexpr uint16_t kRelocsStripped = 0x0001;

// Section characteristics.
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionWrite = 0x80000000;

// Data directory indices.
constexpr size_t kImportDirectory = 1;
constexpr size_t kBaseRelocationDirectory = 5;

// Base relocation types.
constexpr uint16_t kRelocationPadding = 0;
constexpr uint16_t kRelocationDir64 = 10;

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct Section {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;

  bool Contains(uint32_t rva) const { return rva >= virtualAddress && rva - virtualAddress < virtualSize; }
};

struct Relocation {
  uint32_t rva = 0;
  uint16_t type = 0;
};

struct Image {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t magic = 0;
  uint32_t entryPoint = 0;
  uint64_t imageBase = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint16_t subsystem = 0;
  std::vector<DataDirectory> directories;
  std::vector<Section> sections;
  std::vector<uint8_t> file;

  // The data directory at INDEX; an empty one when the image has fewer.
  DataDirectory Directory(size_t index) const;
  const Section *SectionAt(uint32_t rva) const;
  // The 64-bit little-endian value stored at RVA in the file, if the file holds all its bytes.
  std::optional<uint64_t> Read64(uint32_t rva) const;
};

// Reads the headers and the section table of a PE32+ image.
Image Parse(std::vector<uint8_t> file);
Image ReadFile(const std::string &path);

// Every entry of the base relocation directory, padding entries included.
std::vector<Relocation> BaseRelocations(const Image &image);

}  // namespace pe
