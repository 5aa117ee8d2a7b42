// The image check is only as good as the reader under it: a damaged image must be refused,
// never read past the end of the file or taken for a valid one. Each case damages a copy of
// a real image in one place.
#include <gtest/gtest.h>

#include <functional>

#include "built_images.h"
#include "pe_reader.h"

namespace {

void Put32(std::vector<uint8_t> &file, size_t offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) file.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t> &file, size_t offset) {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= uint32_t{file.at(offset + i)} << (8 * i);
  return value;
}

// Offsets in the intact image that the cases damage.
struct Layout {
  size_t peHeader;
  size_t optionalHeader;
  size_t firstSectionHeader;
  size_t firstRelocationBlock;
};

struct Damage {
  const char *what;
  std::function<void(std::vector<uint8_t> &, const Layout &)> apply;
};

TEST(PeReader, RefusesDamagedImages) {
  const std::vector<BuiltImage> images = BuiltImages();
  ASSERT_FALSE(images.empty());
  const pe::Image intact = pe::ReadFile(images.front().path);
  const std::vector<uint8_t> &file = intact.file;
  Layout layout;
  layout.peHeader = Get32(file, 0x3C);
  layout.optionalHeader = layout.peHeader + 4 + 20;
  layout.firstSectionHeader = layout.optionalHeader + (file.at(layout.peHeader + 20) | file.at(layout.peHeader + 21) << 8);
  const pe::DataDirectory relocations = intact.Directory(pe::kBaseRelocationDirectory);
  const pe::Section *relocationSection = intact.SectionAt(relocations.rva);
  ASSERT_NE(relocationSection, nullptr);
  layout.firstRelocationBlock = relocationSection->rawOffset + (relocations.rva - relocationSection->virtualAddress);

  const Damage cases[] = {
      {"no MZ signature", [](auto &f, const Layout &) { f[0] = 'X'; }},
      {"PE header offset past the end", [](auto &f, const Layout &) { Put32(f, 0x3C, static_cast<uint32_t>(f.size())); }},
      {"no PE signature", [](auto &f, const Layout &l) { f[l.peHeader] = 'X'; }},
      {"32-bit PE32 magic", [](auto &f, const Layout &l) { f[l.optionalHeader] = 0x0B; f[l.optionalHeader + 1] = 0x01; }},
      {"cut inside the section table", [](auto &f, const Layout &l) { f.resize(l.firstSectionHeader + 10); }},
      {"section data past the end", [](auto &f, const Layout &l) { Put32(f, l.firstSectionHeader + 20, static_cast<uint32_t>(f.size())); }},
      {"relocation block shorter than its header", [](auto &f, const Layout &l) { Put32(f, l.firstRelocationBlock + 4, 4); }},
      {"relocation block longer than the directory", [](auto &f, const Layout &l) { Put32(f, l.firstRelocationBlock + 4, 0x10000); }},
  };
  for (const Damage &damage : cases) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> damaged = file;
    damage.apply(damaged, layout);
    EXPECT_THROW(pe::BaseRelocations(pe::Parse(std::move(damaged))), pe::FormatError);
  }
}

}  // namespace
