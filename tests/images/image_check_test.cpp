// What a UEFI firmware needs of a boot-service driver image before it loads and starts it,
// checked on every real image the build produced.
#include <gtest/gtest.h>

#include "built_images.h"
#include "pe_reader.h"

namespace {

constexpr uint32_t kPageSize = 4096;

class ImageCheck : public testing::TestWithParam<BuiltImage> {
 protected:
  void SetUp() override {
    try {
      image_ = pe::ReadFile(GetParam().path);
    } catch (const pe::FormatError &error) {
      FAIL() << GetParam().path << ": " << error.what();
    }
  }

  pe::Image image_;
};

TEST_P(ImageCheck, IsAPe32PlusBootServiceDriverForItsArchitecture) {
  ASSERT_NE(MachineOf(GetParam().architecture), 0) << "no machine type known for " << GetParam().architecture;
  EXPECT_EQ(image_.machine, MachineOf(GetParam().architecture));
  EXPECT_EQ(image_.magic, pe::kMagicPe32Plus);
  EXPECT_EQ(image_.subsystem, pe::kSubsystemEfiBootServiceDriver);
}

TEST_P(ImageCheck, EntryPointIsInACodeSection) {
  const pe::Section *section = image_.SectionAt(image_.entryPoint);
  ASSERT_NE(section, nullptr) << "entry point 0x" << std::hex << image_.entryPoint << " is in no section";
  EXPECT_TRUE(section->characteristics & pe::kSectionCode) << section->name;
  EXPECT_TRUE(section->characteristics & pe::kSectionExecute) << section->name;
}

// Firmware resolves no imports: everything an image calls comes through the system table.
TEST_P(ImageCheck, ImportsNothing) {
  const pe::DataDirectory imports = image_.Directory(pe::kImportDirectory);
  EXPECT_EQ(imports.rva, 0u);
  EXPECT_EQ(imports.size, 0u);
}

// Page-aligned sections let the firmware map code read-only and data non-executable; that
// only works if no section needs to be both written and executed.
TEST_P(ImageCheck, SectionsArePageAlignedAndNeverWritableCode) {
  EXPECT_EQ(image_.sectionAlignment, kPageSize);
  EXPECT_EQ(image_.sizeOfImage % kPageSize, 0u);
  for (const pe::Section &section : image_.sections) {
    SCOPED_TRACE(section.name);
    EXPECT_EQ(section.virtualAddress % kPageSize, 0u);
    EXPECT_LE(uint64_t{section.virtualAddress} + section.virtualSize, image_.sizeOfImage);
    EXPECT_FALSE((section.characteristics & pe::kSectionWrite) && (section.characteristics & pe::kSectionExecute));
  }
}

// Every image holds absolute addresses (at least the function pointers of its module
// descriptor), and firmware loads it wherever it finds memory: so it must carry base
// relocations, each one a 64-bit slot that holds an address inside the image. The image is
// linked at base 0, so such an address is also its offset in the image.
TEST_P(ImageCheck, RelocatesItsAbsoluteAddresses) {
  EXPECT_EQ(image_.imageBase, 0u);
  EXPECT_FALSE(image_.characteristics & pe::kRelocsStripped);
  std::vector<pe::Relocation> relocations;
  try {
    relocations = pe::BaseRelocations(image_);
  } catch (const pe::FormatError &error) {
    FAIL() << error.what();
  }
  size_t addresses = 0;
  for (const pe::Relocation &relocation : relocations) {
    if (relocation.type == pe::kRelocationPadding) continue;
    SCOPED_TRACE(testing::Message() << "relocation at 0x" << std::hex << relocation.rva);
    ASSERT_EQ(relocation.type, pe::kRelocationDir64);
    const std::optional<uint64_t> value = image_.Read64(relocation.rva);
    ASSERT_TRUE(value.has_value()) << "slot outside the file's section data";
    EXPECT_LT(*value, image_.sizeOfImage) << "relocated value 0x" << std::hex << *value;
    ++addresses;
  }
  EXPECT_GT(addresses, 0u) << "no base relocations";
}

INSTANTIATE_TEST_SUITE_P(Built, ImageCheck, testing::ValuesIn(BuiltImages()),
                         [](const testing::TestParamInfo<BuiltImage> &info) { return ImageTestName(info.param); });

}  // namespace
