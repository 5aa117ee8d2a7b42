// The image check is only as good as the reader under it (formats/pe_coff): a damaged image must
// be refused with what is wrong, never read past the end of the file or taken for a valid one.
// Each case damages a copy of a real image in one place.
#include <gtest/gtest.h>

#include <functional>

#include <file_io/file_io.h>
#include <pe_coff/pe_headers.h>

#include "built_images.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T> void Put(Bytes &file, size_t offset, T value) {
  binary::WriteAt(std::span<uint8_t>(file), offset, value);
}

// Why FILE does not read whole, headers and base relocations; "" when it does.
std::string Refusal(std::span<const uint8_t> file) {
  std::string error;
  auto headers = pe_coff::ReadPeHeaders(file, error);
  if (!headers) return error;
  pe_coff::DataDirectory directory = headers->Directory(pe_coff::kBaseRelocationDirectory);
  auto blocks = pe_coff::FileBytesAt(file, *headers, directory.VirtualAddress, directory.Size);
  if (!blocks) return "base relocations outside the file's section data";
  if (!pe_coff::ReadBaseRelocations(*blocks, directory.VirtualAddress, error)) return error;
  return "";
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
  std::function<void(Bytes &, const Layout &)> apply;
  const char *refusal;  // part of the message
};

TEST(PeReader, RefusesDamagedImages) {
  const std::vector<BuiltImage> images = BuiltImages();
  ASSERT_FALSE(images.empty());
  std::string error;
  std::optional<Bytes> read = file_io::ReadWholeFile(images.front().path, error);
  ASSERT_TRUE(read) << error;
  const Bytes file = *read;
  ASSERT_EQ(Refusal(file), "");
  auto headers = pe_coff::ReadPeHeaders(file, error);
  Layout layout;
  layout.peHeader = pe_coff::ReadAt<pe_coff::DosHeader>(file, 0)->e_lfanew;
  layout.optionalHeader = layout.peHeader + sizeof(uint32_t) + sizeof(pe_coff::FileHeader);
  layout.firstSectionHeader = layout.optionalHeader + headers->fileHeader.SizeOfOptionalHeader;
  const pe_coff::DataDirectory relocations = headers->Directory(pe_coff::kBaseRelocationDirectory);
  const pe_coff::SectionHeader *relocationSection = headers->SectionAt(relocations.VirtualAddress);
  ASSERT_NE(relocationSection, nullptr);
  layout.firstRelocationBlock =
      relocationSection->PointerToRawData + (relocations.VirtualAddress - relocationSection->VirtualAddress);

  const size_t rawData = offsetof(pe_coff::SectionHeader, PointerToRawData);
  const size_t blockSize = offsetof(pe_coff::BaseRelocationBlock, BlockSize);
  const Damage cases[] = {
      {"no MZ signature", [](auto &f, const Layout &) { f[0] = 'X'; }, "no MZ header"},
      {"PE header offset past the end",
       [](auto &f, const Layout &) { Put(f, offsetof(pe_coff::DosHeader, e_lfanew), uint32_t(f.size())); },
       "no PE signature"},
      {"no PE signature", [](auto &f, const Layout &l) { f[l.peHeader] = 'X'; }, "no PE signature"},
      {"32-bit PE32 magic", [](auto &f, const Layout &l) { Put(f, l.optionalHeader, uint16_t(0x10B)); },
       "not a PE32+ image"},
      {"cut inside the section table", [](auto &f, const Layout &l) { f.resize(l.firstSectionHeader + 10); },
       "reach past the file"},
      {"section data past the end",
       [&](auto &f, const Layout &l) { Put(f, l.firstSectionHeader + rawData, uint32_t(f.size())); },
       "reaches past the end of the file"},
      {"relocation block shorter than its header",
       [&](auto &f, const Layout &l) { Put(f, l.firstRelocationBlock + blockSize, uint32_t(4)); }, "has a size of 0x4"},
      {"relocation block longer than the directory",
       [&](auto &f, const Layout &l) { Put(f, l.firstRelocationBlock + blockSize, uint32_t(0x10000)); },
       "has a size of 0x10000"},
  };
  for (const Damage &damage : cases) {
    SCOPED_TRACE(damage.what);
    Bytes damaged = file;
    damage.apply(damaged, layout);
    std::string refusal = Refusal(damaged);
    EXPECT_NE(refusal.find(damage.refusal), std::string::npos) << refusal;
  }
}

}  // namespace
