/*
 * Finds an ELF image's coverage sections by walking the section header table of the file on disk.
 * The ELF header is checked first, then the name table it points to, and only then are section
 * names compared. A failed check gives an empty list, so a caller can't tell an unreadable file
 * from one without such sections.
 */
#include "coverage_sections.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

#include <binary/read_at.h>
#include <file_io/file_io.h>

namespace boardsim {

using binary::ReadAt;

std::vector<AddressRange> CoverageSections(const std::string &path) {
  std::vector<AddressRange> ranges;
  std::string unreadable;
  std::optional<std::vector<uint8_t>> file = file_io::ReadWholeFile(path, unreadable);
  if (!file) return ranges;
  std::span<const uint8_t> bytes = *file;
  std::optional<Elf64_Ehdr> header = ReadAt<Elf64_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shstrndx >= header->e_shnum ||
      !binary::Inside(header->e_shoff, uint64_t(header->e_shnum) * sizeof(Elf64_Shdr), bytes.size())) {
    return ranges;
  }
  // Dereferences unchecked: the whole table was found inside the file, so an index below e_shnum
  // can be read.
  auto section = [&](size_t index) { return *ReadAt<Elf64_Shdr>(bytes, header->e_shoff + index * sizeof(Elf64_Shdr)); };
  const Elf64_Shdr names = section(header->e_shstrndx);
  if (!binary::Inside(names.sh_offset, names.sh_size, bytes.size())) return ranges;
  const char *table = reinterpret_cast<const char *>(bytes.data() + names.sh_offset);
  static constexpr char kPrefix[] = "__sancov_";
  for (size_t i = 0; i < header->e_shnum; i++) {
    const Elf64_Shdr entry = section(i);
    if (!(entry.sh_flags & SHF_ALLOC) || entry.sh_name >= names.sh_size) continue;
    // The terminator counts: ten bytes must remain, or comparing nine could run past the table.
    if (names.sh_size - entry.sh_name < sizeof(kPrefix)) continue;
    if (std::strncmp(table + entry.sh_name, kPrefix, sizeof(kPrefix) - 1) != 0) continue;
    ranges.push_back({entry.sh_addr, entry.sh_addr + entry.sh_size});
  }
  // KeepWritable moves its start past each range in turn; a lower range listed late would be saved
  // with its surroundings.
  std::sort(ranges.begin(), ranges.end(), [](const AddressRange &a, const AddressRange &b) { return a.begin < b.begin; });
  return ranges;
}

}  // namespace boardsim
