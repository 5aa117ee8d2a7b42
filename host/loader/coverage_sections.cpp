#include "coverage_sections.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace boardsim {

std::vector<AddressRange> CoverageSections(const std::string &path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::vector<AddressRange> ranges;
  const std::streamoff length = file ? std::streamoff(file.tellg()) : -1;
  if (length <= 0) return ranges;
  std::vector<char> bytes(static_cast<size_t>(length));
  if (!file.seekg(0) || !file.read(bytes.data(), length)) return ranges;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof(header)) return ranges;
  std::memcpy(&header, bytes.data(), sizeof(header));
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
      header.e_shoff > bytes.size() || header.e_shnum > (bytes.size() - header.e_shoff) / sizeof(Elf64_Shdr)) {
    return ranges;
  }
  auto section = [&](size_t index) {
    Elf64_Shdr entry;
    std::memcpy(&entry, bytes.data() + header.e_shoff + index * sizeof(entry), sizeof(entry));
    return entry;
  };
  const Elf64_Shdr names = section(header.e_shstrndx);
  if (names.sh_offset > bytes.size() || names.sh_size > bytes.size() - names.sh_offset) return ranges;
  const char *table = bytes.data() + names.sh_offset;
  static constexpr char kPrefix[] = "__sancov_";
  for (size_t i = 0; i < header.e_shnum; i++) {
    const Elf64_Shdr entry = section(i);
    if (!(entry.sh_flags & SHF_ALLOC) || entry.sh_name >= names.sh_size) continue;
    if (names.sh_size - entry.sh_name < sizeof(kPrefix)) continue;
    if (std::strncmp(table + entry.sh_name, kPrefix, sizeof(kPrefix) - 1) != 0) continue;
    ranges.push_back({entry.sh_addr, entry.sh_addr + entry.sh_size});
  }
  std::sort(ranges.begin(), ranges.end(), [](const AddressRange &a, const AddressRange &b) { return a.begin < b.begin; });
  return ranges;
}

}  // namespace boardsim
