// Finding the fuzzer's sections in a host image, so restoring the image for a boot leaves its
// coverage counters alone: read from a small ELF file written here, whole and spoiled.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "loader/coverage_sections.h"

namespace boardsim::testing {
namespace {

struct Section {
  const char *name;
  uint64_t address, size, flags;
};

// An ELF header, then the section names, then the section table (a null entry first).
std::vector<uint8_t> ElfWith(const std::vector<Section> &sections) {
  std::string names(1, '\0');
  std::vector<uint32_t> offsets;
  for (const Section &section : sections) {
    offsets.push_back(uint32_t(names.size()));
    names += section.name;
    names += '\0';
  }
  const uint32_t tableName = uint32_t(names.size());
  names += ".shstrtab";
  names += '\0';
  names.resize((names.size() + 7) / 8 * 8, '\0');  // the section table 8-byte aligned, as linkers put it

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = uint16_t(sections.size() + 2);
  header.e_shstrndx = uint16_t(sections.size() + 1);
  header.e_shoff = sizeof(header) + names.size();

  std::vector<Elf64_Shdr> table(sections.size() + 2, Elf64_Shdr{});
  for (size_t i = 0; i < sections.size(); i++) {
    table[i + 1].sh_name = offsets[i];
    table[i + 1].sh_addr = sections[i].address;
    table[i + 1].sh_size = sections[i].size;
    table[i + 1].sh_flags = sections[i].flags;
  }
  Elf64_Shdr &strings = table.back();
  strings.sh_name = tableName;
  strings.sh_offset = sizeof(header);
  strings.sh_size = names.size();

  std::vector<uint8_t> bytes(sizeof(header) + names.size() + table.size() * sizeof(Elf64_Shdr));
  std::memcpy(bytes.data(), &header, sizeof(header));
  std::memcpy(bytes.data() + sizeof(header), names.data(), names.size());
  std::memcpy(bytes.data() + header.e_shoff, table.data(), table.size() * sizeof(Elf64_Shdr));
  return bytes;
}

std::vector<AddressRange> SectionsOf(const std::vector<uint8_t> &bytes) {
  std::string path = ::testing::TempDir() + "coverage_sections_" + std::to_string(getpid()) + ".so";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  std::vector<AddressRange> ranges = CoverageSections(path);
  std::remove(path.c_str());
  return ranges;
}

const std::vector<Section> kImage = {
    {".data", 0x1000, 0x200, SHF_ALLOC | SHF_WRITE},
    {"__sancov_pcs", 0x1300, 0x80, SHF_ALLOC | SHF_WRITE},
    {"__sancov_cntrs", 0x1200, 0x10, SHF_ALLOC | SHF_WRITE},
    {"__sancov_notes", 0, 0x10, 0},  // not loaded: nothing to leave alone
    {".bss", 0x1380, 0x40, SHF_ALLOC | SHF_WRITE},
};

TEST(CoverageSections, FindsTheFuzzersLoadedSectionsInAddressOrder) {
  std::vector<AddressRange> ranges = SectionsOf(ElfWith(kImage));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].begin, 0x1200u);
  EXPECT_EQ(ranges[0].end, 0x1210u);
  EXPECT_EQ(ranges[1].begin, 0x1300u);
  EXPECT_EQ(ranges[1].end, 0x1380u);
  EXPECT_TRUE(SectionsOf(ElfWith({{".data", 0x1000, 0x200, SHF_ALLOC | SHF_WRITE}})).empty());
}

// A file that is not a sound 64-bit ELF file has no sections to leave alone, whatever it says.
TEST(CoverageSections, SpoiledFilesHaveNone) {
  using Spoil = std::function<void(std::vector<uint8_t> &)>;
  auto header = [](std::vector<uint8_t> &bytes) { return reinterpret_cast<Elf64_Ehdr *>(bytes.data()); };
  const struct {
    const char *what;
    Spoil spoil;
  } kCases[] = {
      {"empty", [](auto &bytes) { bytes.clear(); }},
      {"shorter than its header", [](auto &bytes) { bytes.resize(sizeof(Elf64_Ehdr) - 1); }},
      {"not ELF", [](auto &bytes) { bytes[1] = 'X'; }},
      {"32-bit", [](auto &bytes) { bytes[EI_CLASS] = ELFCLASS32; }},
      {"section table past the end", [&](auto &bytes) { header(bytes)->e_shoff = bytes.size() - 8; }},
      {"section table offset far past the end", [&](auto &bytes) { header(bytes)->e_shoff = ~0ull; }},
      {"more sections than the file holds", [&](auto &bytes) { header(bytes)->e_shnum = 0xFFFF; }},
      {"name table index out of range", [&](auto &bytes) { header(bytes)->e_shstrndx = header(bytes)->e_shnum; }},
      {"odd entry size", [&](auto &bytes) { header(bytes)->e_shentsize = 32; }},
      {"name table past the end", [&](auto &bytes) {
         auto *table = reinterpret_cast<Elf64_Shdr *>(bytes.data() + header(bytes)->e_shoff);
         table[header(bytes)->e_shstrndx].sh_size = bytes.size();
       }},
  };
  for (const auto &test : kCases) {
    std::vector<uint8_t> bytes = ElfWith(kImage);
    test.spoil(bytes);
    EXPECT_TRUE(SectionsOf(bytes).empty()) << test.what;
  }
}

// Names that run to the end of the name table are read no further than it.
TEST(CoverageSections, NamesEndWithTheirTable) {
  std::vector<uint8_t> bytes = ElfWith({{"__sancov_cntrs", 0x1200, 0x10, SHF_ALLOC | SHF_WRITE}});
  auto *header = reinterpret_cast<Elf64_Ehdr *>(bytes.data());
  auto *table = reinterpret_cast<Elf64_Shdr *>(bytes.data() + header->e_shoff);
  table[header->e_shstrndx].sh_size = 1 + 5;  // cuts "__sancov_cntrs" to "__san"
  EXPECT_TRUE(SectionsOf(bytes).empty());
  table[1].sh_name = 0xFFFF;  // past the table
  EXPECT_TRUE(SectionsOf(bytes).empty());
}

}  // namespace
}  // namespace boardsim::testing
