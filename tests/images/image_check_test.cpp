// What a UEFI firmware needs of a boot-service driver image before it loads and starts it,
// checked on every real image the build produced, read with the one PE reader.
#include <gtest/gtest.h>

#include <file_io/file_io.h>
#include <pe_coff/pe_headers.h>

#include "built_images.h"

namespace {

constexpr uint32_t kPageSize = 4096;

class ImageCheck : public testing::TestWithParam<BuiltImage> {
 protected:
  void SetUp() override {
    std::string error;
    std::optional<std::vector<uint8_t>> file = file_io::ReadWholeFile(GetParam().path, error);
    ASSERT_TRUE(file) << error;
    file_ = std::move(*file);
    std::optional<pe_coff::PeHeaders> headers = pe_coff::ReadPeHeaders(file_, error);
    ASSERT_TRUE(headers) << GetParam().path << ": " << error;
    headers_ = std::move(*headers);
  }

  std::vector<uint8_t> file_;
  pe_coff::PeHeaders headers_;
};

TEST_P(ImageCheck, IsAPe32PlusBootServiceDriverForItsArchitecture) {
  ASSERT_NE(MachineOf(GetParam().architecture), 0) << "no machine type known for " << GetParam().architecture;
  EXPECT_EQ(headers_.fileHeader.Machine, MachineOf(GetParam().architecture));
  EXPECT_EQ(headers_.optional.Magic, pe_coff::kPe32PlusMagic);
  EXPECT_EQ(headers_.optional.Subsystem, pe_coff::kSubsystemEfiBootServiceDriver);
}

TEST_P(ImageCheck, EntryPointIsInACodeSection) {
  const uint32_t entry = headers_.optional.AddressOfEntryPoint;
  const pe_coff::SectionHeader *section = headers_.SectionAt(entry);
  ASSERT_NE(section, nullptr) << "entry point 0x" << std::hex << entry << " is in no section";
  EXPECT_TRUE(section->Characteristics & pe_coff::kSectionCode) << pe_coff::SectionName(*section);
  EXPECT_TRUE(section->Characteristics & pe_coff::kSectionExecute) << pe_coff::SectionName(*section);
}

// Firmware resolves no imports: everything an image calls comes through the system table.
TEST_P(ImageCheck, ImportsNothing) {
  const pe_coff::DataDirectory imports = headers_.Directory(pe_coff::kImportDirectory);
  EXPECT_EQ(imports.VirtualAddress, 0u);
  EXPECT_EQ(imports.Size, 0u);
}

// Page-aligned sections let the firmware map code read-only and data non-executable; that
// only works if no section needs to be both written and executed.
TEST_P(ImageCheck, SectionsArePageAlignedAndNeverWritableCode) {
  EXPECT_EQ(headers_.optional.SectionAlignment, kPageSize);
  EXPECT_EQ(headers_.optional.SizeOfImage % kPageSize, 0u);
  for (const pe_coff::SectionHeader &section : headers_.sections) {
    SCOPED_TRACE(pe_coff::SectionName(section));
    EXPECT_EQ(section.VirtualAddress % kPageSize, 0u);
    EXPECT_LE(uint64_t{section.VirtualAddress} + section.VirtualSize, headers_.optional.SizeOfImage);
    EXPECT_FALSE((section.Characteristics & pe_coff::kSectionWrite) &&
                 (section.Characteristics & pe_coff::kSectionExecute));
  }
}

// Every image holds absolute addresses (at least the function pointers of its module
// descriptor), and firmware loads it wherever it finds memory: so it must carry base
// relocations, each one a 64-bit slot that holds an address inside the image. The image is
// linked at base 0, so such an address is also its offset in the image.
TEST_P(ImageCheck, RelocatesItsAbsoluteAddresses) {
  EXPECT_EQ(headers_.optional.ImageBase, 0u);
  EXPECT_FALSE(headers_.fileHeader.Characteristics & pe_coff::kFileRelocsStripped);
  const pe_coff::DataDirectory directory = headers_.Directory(pe_coff::kBaseRelocationDirectory);
  auto blocks = pe_coff::FileBytesAt(file_, headers_, directory.VirtualAddress, directory.Size);
  ASSERT_TRUE(blocks) << "base relocations outside the file's section data";
  std::string error;
  auto relocations = pe_coff::ReadBaseRelocations(*blocks, directory.VirtualAddress, error);
  ASSERT_TRUE(relocations) << error;
  size_t addresses = 0;
  for (const pe_coff::BaseRelocation &relocation : *relocations) {
    if (relocation.type == pe_coff::kRelocationAbsolute) continue;
    SCOPED_TRACE(testing::Message() << "relocation at 0x" << std::hex << relocation.rva);
    ASSERT_EQ(relocation.type, pe_coff::kRelocationDir64);
    auto slot = pe_coff::FileBytesAt(file_, headers_, uint32_t(relocation.rva), 8);
    ASSERT_TRUE(slot) << "slot outside the file's section data";
    const uint64_t value = *pe_coff::ReadAt<uint64_t>(*slot, 0);
    EXPECT_LT(value, headers_.optional.SizeOfImage) << "relocated value 0x" << std::hex << value;
    ++addresses;
  }
  EXPECT_GT(addresses, 0u) << "no base relocations";
}

INSTANTIATE_TEST_SUITE_P(Built, ImageCheck, testing::ValuesIn(BuiltImages()),
                         [](const testing::TestParamInfo<BuiltImage> &info) { return ImageTestName(info.param); });

}  // namespace
