/*
 * Reads PE images from untrusted-length bytes by checking each range before using it.
 * ReadPeHeaders goes from the DOS header to the file header, the optional header, the data
 * directories and the section table, each step locating the next. The PeHeaders it returns is a
 * copy of those structures, which FileBytesAt uses to map loaded addresses back to file bytes.
 * ReadBaseRelocations works on the bytes of the relocation directory alone, and ImageMachine needs
 * only the first few headers, so it also serves TE images.
 */
#include "pe_headers.h"

#include <algorithm>
#include <cstdio>

#include <binary/refusal.h>

namespace pe_coff {
namespace {

using binary::Inside;
using binary::Refuse;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Where the file header of IMAGE lies: past the PE signature the DOS header points to.
std::optional<size_t> FileHeaderAt(std::span<const uint8_t> image) {
  auto dos = ReadAt<DosHeader>(image, 0);
  if (!dos || dos->e_magic != kDosSignature) return std::nullopt;
  // An empty optional compares unequal to the signature, so an e_lfanew pointing past the end is
  // refused here too.
  if (ReadAt<uint32_t>(image, dos->e_lfanew) != kPeSignature) return std::nullopt;
  return size_t(dos->e_lfanew) + sizeof(uint32_t);
}

}  // namespace

DataDirectory PeHeaders::Directory(size_t index) const {
  return index < directories.size() ? directories[index] : DataDirectory{0, 0};
}

const SectionHeader *PeHeaders::SectionAt(uint32_t rva) const {
  // Comparing the distance from the section's start avoids a 32-bit sum that could wrap. With a
  // start of 0x1000 and an extent of 0x234, 0x1233 is inside and 0x1234 is not. The pointer
  // returned refers into sections and lasts only while that vector is unchanged.
  for (const SectionHeader &section : sections)
    if (rva >= section.VirtualAddress && rva - section.VirtualAddress < SectionExtent(section)) return &section;
  return nullptr;
}

std::optional<PeHeaders> ReadPeHeaders(std::span<const uint8_t> file, std::string &error) {
  // FileHeaderAt repeats this test, but doing it here gives a missing MZ header its own message
  // and keeps e_lfanew for the next one.
  auto dos = ReadAt<DosHeader>(file, 0);
  if (!dos || dos->e_magic != kDosSignature) return Refuse(error, "not a PE image: no MZ header");
  std::optional<size_t> fileHeaderAt = FileHeaderAt(file);
  std::optional<FileHeader> fileHeader;
  if (fileHeaderAt) fileHeader = ReadAt<FileHeader>(file, *fileHeaderAt);
  if (!fileHeader)
    return Refuse(error, "not a PE image: no PE signature where the MZ header points (" + Hex(dos->e_lfanew) + ")");

  PeHeaders headers{*fileHeader, {}, {}, {}};
  size_t optionalAt = *fileHeaderAt + sizeof(FileHeader);
  uint16_t optionalSize = fileHeader->SizeOfOptionalHeader;
  // This covers the fixed part of the optional header, so the dereference below cannot meet an
  // empty result.
  if (optionalSize < sizeof(OptionalHeader64) || !Inside(optionalAt, optionalSize, file.size()))
    return Refuse(error, "the optional header is cut short");
  headers.optional = *ReadAt<OptionalHeader64>(file, optionalAt);
  const OptionalHeader64 &optional = headers.optional;
  if (optional.Magic != kPe32PlusMagic)
    return Refuse(error, "not a PE32+ image (optional header magic " + Hex(optional.Magic) + ")");
  // The directories must fit behind the 112 fixed bytes: 16 of them take 128, so the optional
  // header must state at least 240. The product is taken in 64 bits because the count is an
  // unchecked 32-bit field.
  if (!Inside(sizeof(OptionalHeader64), uint64_t(optional.NumberOfRvaAndSizes) * sizeof(DataDirectory), optionalSize))
    return Refuse(error, "the optional header holds fewer than its " + std::to_string(optional.NumberOfRvaAndSizes) +
                             " data directories");
  for (uint32_t index = 0; index < optional.NumberOfRvaAndSizes; ++index)
    headers.directories.push_back(
        *ReadAt<DataDirectory>(file, optionalAt + sizeof(OptionalHeader64) + index * sizeof(DataDirectory)));
  // The section table is checked only against SizeOfHeaders, so this bound is what keeps its reads
  // inside the file.
  if (optional.SizeOfHeaders > file.size())
    return Refuse(error, "the headers (" + Hex(optional.SizeOfHeaders) + " bytes) reach past the file");

  // The table follows the stated size of the optional header, which may be larger than the
  // directories need.
  size_t tableAt = optionalAt + optionalSize;
  if (!Inside(tableAt, size_t(fileHeader->NumberOfSections) * sizeof(SectionHeader), optional.SizeOfHeaders))
    return Refuse(error, "the section table (" + std::to_string(fileHeader->NumberOfSections) + " sections) is cut short");
  for (uint16_t index = 0; index < fileHeader->NumberOfSections; ++index) {
    SectionHeader section = *ReadAt<SectionHeader>(file, tableAt + index * sizeof(SectionHeader));
    // A section without raw data may carry any PointerToRawData, since nothing is read through it.
    if (section.SizeOfRawData != 0 && !Inside(section.PointerToRawData, section.SizeOfRawData, file.size()))
      return Refuse(error, "section " + SectionName(section) + " reaches past the end of the file");
    if (section.VirtualAddress < optional.SizeOfHeaders ||
        !Inside(section.VirtualAddress, SectionExtent(section), optional.SizeOfImage))
      return Refuse(error, "section " + SectionName(section) + " lies outside the image");
    headers.sections.push_back(section);
  }
  return headers;
}

std::optional<std::span<const uint8_t>> FileBytesAt(std::span<const uint8_t> file, const PeHeaders &headers,
                                                    uint32_t rva, uint32_t size) {
  for (const SectionHeader &section : headers.sections) {
    // Skipping lower addresses keeps the unsigned subtraction from wrapping.
    if (rva < section.VirtualAddress) continue;
    uint32_t offset = rva - section.VirtualAddress;
    // The limit is the raw size, not the loaded extent. For a section at 0x2000 with 0x200 raw
    // bytes, 0x20 bytes at 0x21F0 would end at offset 0x210 and are not found.
    if (!Inside(offset, size, section.SizeOfRawData)) continue;
    // HEADERS must come from ReadPeHeaders on this same FILE, which checked that the raw data lies
    // inside it.
    return file.subspan(size_t(section.PointerToRawData) + offset, size);
  }
  return std::nullopt;
}

std::optional<std::vector<BaseRelocation>> ReadBaseRelocations(std::span<const uint8_t> blocks, uint32_t rva,
                                                               std::string &error) {
  std::vector<BaseRelocation> relocations;
  for (size_t at = 0; at < blocks.size();) {
    auto block = ReadAt<BaseRelocationBlock>(blocks, at);
    if (!block) return Refuse(error, "a relocation block header at " + Hex(rva + at) + " is cut short");
    // A block at least as long as its header guarantees that the outer loop advances; an even size
    // means the entries are whole 16-bit words.
    if (block->BlockSize < sizeof(BaseRelocationBlock) || block->BlockSize > blocks.size() - at ||
        block->BlockSize % 2 != 0)
      return Refuse(error, "the relocation block at " + Hex(rva + at) + " has a size of " + Hex(block->BlockSize));
    for (size_t entry = at + sizeof(BaseRelocationBlock); entry < at + block->BlockSize; entry += 2) {
      uint16_t word = *ReadAt<uint16_t>(blocks, entry);
      // The top 4 bits are the type and the low 12 the offset in the page: 0xA123 in page 0x3000
      // gives type 10 at 0x3123.
      relocations.push_back({uint64_t(block->PageRva) + (word & 0x0FFFu), uint16_t(word >> 12)});
    }
    at += block->BlockSize;
  }
  return relocations;
}

std::optional<uint16_t> ImageMachine(std::span<const uint8_t> image) {
  // A TE image begins with its own signature and has no DOS header, so it is tried before the PE
  // path.
  if (auto te = ReadAt<TeHeader>(image, 0); te && te->Signature == kTeSignature) return te->Machine;
  std::optional<size_t> fileHeaderAt = FileHeaderAt(image);
  if (!fileHeaderAt) return std::nullopt;
  auto fileHeader = ReadAt<FileHeader>(image, *fileHeaderAt);
  if (!fileHeader) return std::nullopt;
  return fileHeader->Machine;
}

}  // namespace pe_coff
