#include "pe_image.h"

#include <cstdio>
#include <cstring>

namespace boardsim {
namespace {

constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSectionExecutable = 0x20000000;
constexpr uint32_t kSectionCode = 0x20;
constexpr uint32_t kSectionWritable = 0x80000000;
constexpr unsigned kBaseRelocationDirectory = 5;
constexpr uint16_t kRelocationAbsolute = 0;
constexpr uint16_t kRelocationDir64 = 10;

// Little-endian fields at an offset the caller has checked.
template <typename T> T Field(std::span<const uint8_t> bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Whether [offset, offset + size) lies inside LIMIT bytes, without overflowing.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

// Walks the relocation blocks of an image laid out in IMAGE; calls APPLY(offset) for each
// 64-bit relocation. False with ERROR for a block or a target outside the image.
template <typename Apply>
bool WalkRelocations(std::span<const uint8_t> image, const PeLayout &layout, std::string &error, Apply &&apply) {
  uint32_t at = layout.relocationsAt;
  uint32_t end = layout.relocationsAt + layout.relocationsSize;
  while (at < end) {
    if (end - at < 8) {
      error = "a relocation block header at " + Hex(at) + " is cut short";
      return false;
    }
    uint32_t page = Field<uint32_t>(image, at);
    uint32_t blockSize = Field<uint32_t>(image, at + 4);
    if (blockSize < 8 || blockSize > end - at || blockSize % 2 != 0) {
      error = "the relocation block at " + Hex(at) + " has a size of " + Hex(blockSize);
      return false;
    }
    for (uint32_t entry = at + 8; entry + 2 <= at + blockSize; entry += 2) {
      uint16_t word = Field<uint16_t>(image, entry);
      uint16_t type = uint16_t(word >> 12);
      uint64_t target = uint64_t(page) + (word & 0xFFF);
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationDir64) {
        error = "relocation type " + std::to_string(type) + " at " + Hex(target) + " is not one a 64-bit image uses";
        return false;
      }
      if (!Inside(target, 8, layout.sizeOfImage)) {
        error = "a relocation at " + Hex(target) + " lies outside the image";
        return false;
      }
      apply(uint32_t(target));
    }
    at += blockSize;
  }
  return true;
}

void CopySections(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory) {
  std::memcpy(memory, file.data(), layout.sizeOfHeaders);
  for (const PeSection &section : layout.sections) {
    uint32_t copy = std::min(section.rawSize, section.virtualSize == 0 ? section.rawSize : section.virtualSize);  // raw data is padded to the file alignment
    std::memcpy(memory + section.virtualAddress, file.data() + section.rawOffset, copy);
  }
}

}  // namespace

std::string PeMachineName(uint16_t machine) {
  if (machine == kPeMachineAarch64) return "AArch64";
  if (machine == kPeMachineX64) return "X64";
  return "machine " + Hex(machine);
}

std::optional<PeLayout> ReadPeImage(std::span<const uint8_t> file, uint16_t machine, std::string &error) {
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') {
    error = "not a PE image: no MZ header";
    return std::nullopt;
  }
  uint32_t pe = Field<uint32_t>(file, 0x3C);
  if (!Inside(pe, 24, file.size()) || std::memcmp(file.data() + pe, "PE\0\0", 4) != 0) {
    error = "not a PE image: no PE signature where the MZ header points (" + Hex(pe) + ")";
    return std::nullopt;
  }
  PeLayout layout;
  layout.machine = Field<uint16_t>(file, pe + 4);
  if (layout.machine != machine) {
    error = "an image for " + PeMachineName(layout.machine) + ", not " + PeMachineName(machine);
    return std::nullopt;
  }
  uint16_t sectionCount = Field<uint16_t>(file, pe + 6);
  uint16_t optionalSize = Field<uint16_t>(file, pe + 20);
  size_t optional = pe + 24;
  if (optionalSize < 112 || !Inside(optional, optionalSize, file.size())) {
    error = "the optional header is cut short";
    return std::nullopt;
  }
  if (Field<uint16_t>(file, optional) != kPe32PlusMagic) {
    error = "not a PE32+ image (optional header magic " + Hex(Field<uint16_t>(file, optional)) + ")";
    return std::nullopt;
  }
  layout.entryPoint = Field<uint32_t>(file, optional + 16);
  layout.imageBase = Field<uint64_t>(file, optional + 24);
  layout.sizeOfImage = Field<uint32_t>(file, optional + 56);
  layout.sizeOfHeaders = Field<uint32_t>(file, optional + 60);
  uint32_t directories = Field<uint32_t>(file, optional + 108);
  if (layout.sizeOfImage == 0 || layout.sizeOfImage > kLargestPeImage) {
    error = "an image size of " + Hex(layout.sizeOfImage);
    return std::nullopt;
  }
  if (layout.sizeOfHeaders > file.size() || layout.sizeOfHeaders > layout.sizeOfImage) {
    error = "the headers (" + Hex(layout.sizeOfHeaders) + " bytes) reach past the file or the image";
    return std::nullopt;
  }
  if (directories > kBaseRelocationDirectory && Inside(112 + 8 * kBaseRelocationDirectory, 8, optionalSize)) {
    layout.relocationsAt = Field<uint32_t>(file, optional + 112 + 8 * kBaseRelocationDirectory);
    layout.relocationsSize = Field<uint32_t>(file, optional + 116 + 8 * kBaseRelocationDirectory);
    if (!Inside(layout.relocationsAt, layout.relocationsSize, layout.sizeOfImage)) {
      error = "the relocations (" + Hex(layout.relocationsAt) + ", " + Hex(layout.relocationsSize) +
              " bytes) lie outside the image";
      return std::nullopt;
    }
  }
  size_t headers = optional + optionalSize;
  if (!Inside(headers, size_t(sectionCount) * 40, std::min<size_t>(file.size(), layout.sizeOfHeaders))) {
    error = "the section table (" + std::to_string(sectionCount) + " sections) is cut short";
    return std::nullopt;
  }
  bool entryInCode = false;
  for (uint16_t i = 0; i < sectionCount; i++) {
    size_t at = headers + size_t(i) * 40;
    PeSection section;
    section.virtualSize = Field<uint32_t>(file, at + 8);
    section.virtualAddress = Field<uint32_t>(file, at + 12);
    section.rawSize = Field<uint32_t>(file, at + 16);
    section.rawOffset = Field<uint32_t>(file, at + 20);
    uint32_t characteristics = Field<uint32_t>(file, at + 36);
    section.executable = (characteristics & (kSectionExecutable | kSectionCode)) != 0;
    section.writable = (characteristics & kSectionWritable) != 0;
    char name[9] = {};
    std::memcpy(name, file.data() + at, 8);
    uint32_t span = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
    if (section.rawSize != 0 && !Inside(section.rawOffset, section.rawSize, file.size())) {
      error = std::string("section ") + name + " reaches past the end of the file";
      return std::nullopt;
    }
    if (section.virtualAddress < layout.sizeOfHeaders || !Inside(section.virtualAddress, span, layout.sizeOfImage)) {
      error = std::string("section ") + name + " lies outside the image";
      return std::nullopt;
    }
    if (section.executable && layout.entryPoint >= section.virtualAddress &&
        layout.entryPoint - section.virtualAddress < span) {
      entryInCode = true;
    }
    layout.sections.push_back(section);
  }
  if (!entryInCode) {
    error = "the entry point " + Hex(layout.entryPoint) + " is not inside a code section of the image";
    return std::nullopt;
  }
  // The relocations are read where they lie once loaded: check them on a scratch copy.
  std::vector<uint8_t> scratch(layout.sizeOfImage);
  CopySections(file, layout, scratch.data());
  if (!WalkRelocations(scratch, layout, error, [](uint32_t) {})) return std::nullopt;
  return layout;
}

void PlacePeImage(std::span<const uint8_t> file, const PeLayout &layout, uint8_t *memory, uint64_t address) {
  CopySections(file, layout, memory);
  uint64_t delta = address - layout.imageBase;
  std::string ignored;
  WalkRelocations(std::span<const uint8_t>(memory, layout.sizeOfImage), layout, ignored, [&](uint32_t target) {
    uint64_t value;
    std::memcpy(&value, memory + target, 8);
    value += delta;
    std::memcpy(memory + target, &value, 8);
  });
}

}  // namespace boardsim
