// The one reader of PE32+ headers, for the emulator's loader, the firmware-image tool and the
// checks of the images the build makes: every field read by name from a structure of
// pe_layout.h, every offset checked against the file first, and a damaged image refused with
// one line saying what is wrong. What an image may be asked beyond its own consistency (which
// machine, which subsystem, how large, which relocations) is for the caller to judge.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pe_layout.h"

namespace pe_coff {

struct PeHeaders {
  FileHeader fileHeader;
  OptionalHeader64 optional;
  std::vector<DataDirectory> directories;  // NumberOfRvaAndSizes of them
  std::vector<SectionHeader> sections;

  // The data directory at INDEX; an empty one when the image has fewer.
  DataDirectory Directory(size_t index) const;
  // The section whose loaded extent (SectionExtent) holds RVA; none when no section does.
  const SectionHeader *SectionAt(uint32_t rva) const;
};

// Reads the headers of the PE32+ image FILE. Refuses, with ERROR set: no MZ header, no PE
// signature where it points, an optional header cut short or not PE32+, more data directories
// than the optional header holds, headers (SizeOfHeaders) past the end of the file, a section
// table outside the headers, a section whose raw data runs past the end of the file, and a
// section that overlaps the headers or reaches past SizeOfImage once loaded.
std::optional<PeHeaders> ReadPeHeaders(std::span<const uint8_t> file, std::string &error);

// The bytes of FILE that a loaded image holds at [RVA, RVA + SIZE): all within one section's raw
// data; none when they are not (zero-filled past its raw data, or in no section).
std::optional<std::span<const uint8_t>> FileBytesAt(std::span<const uint8_t> file, const PeHeaders &headers,
                                                    uint32_t rva, uint32_t size);

// One entry of the base relocation directory: what it relocates and how (kRelocation*).
struct BaseRelocation {
  uint64_t rva;  // a block's page and the entry's offset, summed without wrapping
  uint16_t type;
};
// Every entry, padding included, of the base relocation blocks BLOCKS (the directory's bytes,
// which start at RVA in the image). Refuses, with ERROR naming the block's RVA, a block header
// cut short and a block whose size is smaller than its header, odd, or past the directory.
std::optional<std::vector<BaseRelocation>> ReadBaseRelocations(std::span<const uint8_t> blocks, uint32_t rva,
                                                               std::string &error);

// The machine a PE or TE image states (FileHeader::Machine or TeHeader::Machine), without
// judging the rest of it; none when IMAGE is neither.
std::optional<uint16_t> ImageMachine(std::span<const uint8_t> image);

}  // namespace pe_coff
