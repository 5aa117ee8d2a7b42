// Adding firmware files to the compressed DXE volume of a (small, synthetic) firmware image.
#include <firmware_volume/add_files.h>

#include <gtest/gtest.h>

#include <firmware_volume/file_header.h>
#include <firmware_volume/flash_image.h>
#include <firmware_volume/reader_limits.h>
#include <pe_coff/pe_layout.h>

#include "synthetic_image.h"

namespace {

using synthetic::Bytes;
using namespace firmware_volume;

constexpr size_t kOuterFile = synthetic::kLeadIn + 0x48;  // the compressed section's file in the image

std::optional<Bytes> Add(const Bytes &image, const std::vector<Bytes> &files, std::string &error) {
  static const char *const kNames[] = {"a.ffs", "b.ffs", "c.ffs"};
  std::vector<NamedBytes> named;
  for (size_t i = 0; i < files.size(); ++i) named.push_back({kNames[i], files[i]});
  return AddFiles({"image.fd", image}, named, error);
}

// The DXE volume of IMAGE, read back whole; none, with ERROR set, when the image is refused.
std::optional<DxeVolumeLocation> FindDxeVolume(const Bytes &image, std::string &error) {
  ImageContents contents;
  if (!ReadImage(image, contents, error)) return std::nullopt;
  return contents.dxe;
}

// Both checksums of the file at AT in IMAGE, summed as the DXE core does.
void ExpectFileChecksumsRight(const Bytes &image, size_t at) {
  size_t size = Read24(&image[at + 20]);
  uint8_t header = synthetic::ByteSum(&image[at], 24) - image[at + 17] - image[at + 23];
  EXPECT_EQ(header, 0) << "header checksum";
  uint8_t data = synthetic::ByteSum(&image[at + 24], size - 24) + image[at + 17];
  if (image[at + 19] & kFileAttribChecksum)
    EXPECT_EQ(data, 0) << "data checksum";
  else
    EXPECT_EQ(image[at + 17], kFixedFileChecksum);
}

struct Layout {
  uint8_t outerFileAttributes;
  bool sectionAfterLzma;
  bool compressedTail;  // bytes after the LZMA stream make the old section larger than the new
  bool dxeErasePolarity;
};

class AddFilesTo : public testing::TestWithParam<Layout> {};

TEST_P(AddFilesTo, PlacesThemAfterTheLastFileAndSetsEverySizeAndChecksum) {
  synthetic::ImageShape shape;
  shape.outerFileAttributes = GetParam().outerFileAttributes;
  shape.sectionAfterLzma = GetParam().sectionAfterLzma;
  shape.dxeErasePolarity = GetParam().dxeErasePolarity;
  if (GetParam().compressedTail) shape.damageCompressed = [](Bytes &c) { c.resize(c.size() + 256, 0); };
  const Bytes image = synthetic::Image(shape);
  const Bytes untouched = image;
  std::vector<Bytes> files = {synthetic::DriverFile(1), synthetic::DriverFile(2, 37)};
  std::string error;
  auto output = Add(image, files, error);
  ASSERT_TRUE(output) << error;
  EXPECT_EQ(image, untouched);
  ASSERT_EQ(output->size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kOuterFile, output->begin()));

  // Reading it back checks every volume header and file checksum on the way.
  auto location = FindDxeVolume(*output, error);
  ASSERT_TRUE(location) << error;
  const Volume &dxe = location->dxe;
  EXPECT_EQ(dxe.length, synthetic::kDxeVolumeLength);
  ASSERT_EQ(dxe.files.size(), 3u);
  auto before = FindDxeVolume(image, error);
  ASSERT_TRUE(before) << error;
  std::span<const uint8_t> volume = DxeVolumeBytes(*location);
  for (size_t i = 0; i < files.size(); ++i) {
    const FileHeaderFields &placed = dxe.files[i + 1];
    EXPECT_EQ(placed.offset, AlignUp(i ? dxe.files[i].offset + dxe.files[i].size : before->dxe.freeOffset, 8));
    Bytes expected = files[i];
    expected[23] = GetParam().dxeErasePolarity ? 0xF8 : 0x07;  // the state as this volume writes it
    EXPECT_TRUE(std::ranges::equal(volume.subspan(placed.offset, placed.size), expected));
  }
  size_t kept = before->dxe.freeOffset;  // what the volume held stays as it was
  EXPECT_TRUE(std::ranges::equal(DxeVolumeBytes(*before).first(kept), volume.first(kept)));

  // Sizes: the LZMA header states the real size, the section and file hold what they carry.
  std::span<const uint8_t> fileData = OuterFileData(*output, *location);
  std::span<const uint8_t> compressed = BodyOnPath(fileData, location->toLzma);
  uint64_t statedSize;
  std::memcpy(&statedSize, &compressed[5], 8);
  EXPECT_EQ(statedSize, location->decoded.size());
  const Section &lzma = location->toLzma.back().section;
  EXPECT_EQ(lzma.size, 24 + compressed.size());
  EXPECT_EQ(Read24(&(*output)[kOuterFile + 20]), 24 + fileData.size());
  if (GetParam().sectionAfterLzma)  // moved along, still 4-byte aligned, ending the file
    EXPECT_TRUE(std::ranges::equal(fileData.last(synthetic::kSectionAfterLzma.size()), synthetic::kSectionAfterLzma));
  else
    EXPECT_EQ(fileData.size(), lzma.size);
  EXPECT_EQ((*output)[kOuterFile + 19], GetParam().outerFileAttributes);
  ExpectFileChecksumsRight(*output, kOuterFile);
  size_t outerEnd = synthetic::kLeadIn + shape.outerLength;
  EXPECT_TRUE(std::all_of(output->begin() + kOuterFile + 24 + fileData.size(), output->begin() + outerEnd,
                          [](uint8_t b) { return b == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(OuterFile, AddFilesTo,
                         testing::Values(Layout{0x00, false, false, true},
                                         Layout{kFileAttribChecksum, false, false, true},
                                         Layout{0x00, true, false, true}, Layout{0x00, false, true, true},
                                         Layout{0x00, false, false, false}));

// A shape whose DXE volume has 16 bytes left after its files.
synthetic::ImageShape FullDxeVolume(bool sectionAfterDxeVolume) {
  synthetic::ImageShape shape;
  size_t used = AlignUp(0x48 + shape.dxeFiles[0].size(), 8) + synthetic::DriverFile(3, 0).size();
  shape.dxeFiles.push_back(synthetic::DriverFile(3, synthetic::kDxeVolumeLength - used - 16));
  shape.sectionAfterDxeVolume = sectionAfterDxeVolume;
  return shape;
}

// A DXE volume that ends its compressed section grows by whole blocks when full, as in AAVMF.
TEST(AddFiles, GrowsAFullDxeVolumeThatEndsItsSection) {
  Bytes image = synthetic::Image(FullDxeVolume(false));
  std::string error;
  auto output = Add(image, {synthetic::DriverFile(1, 200)}, error);
  ASSERT_TRUE(output) << error;
  auto location = FindDxeVolume(*output, error);  // the block map must cover the new length
  ASSERT_TRUE(location) << error;
  const Volume &dxe = location->dxe;
  ASSERT_EQ(dxe.files.size(), 3u);
  EXPECT_EQ(dxe.length % synthetic::kDxeBlock, 0u);
  EXPECT_GE(dxe.length, dxe.freeOffset + sizeof(FileHeader));  // free space that reads as free space
  EXPECT_LT(dxe.length, dxe.freeOffset + sizeof(FileHeader) + synthetic::kDxeBlock);
  EXPECT_EQ(DxeVolumeBytes(*location).size(), dxe.length);
}

Bytes WithOuterVolumeLength(size_t length, synthetic::ImageShape shape = {}) {
  shape.outerLength = length;
  return synthetic::Image(shape);
}

// The image's outer volume just big enough for what it holds now.
Bytes TightImage() {
  Bytes image = synthetic::Image();
  return WithOuterVolumeLength(AlignUp(0x48 + Read24(&image[kOuterFile + 20]), 8));
}

Bytes Damaged(Bytes bytes, size_t at, uint8_t flip) {
  bytes.at(at) ^= flip;
  return bytes;
}

Bytes Resized(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A file whose UI section of 10 bytes is padded to a multiple of 4 inside the file.
Bytes PaddedAfterLastSection() {
  Bytes data = synthetic::Section(kSectionUserInterface, {'A', 0, 'b', 0, 0, 0});
  data.resize(12, 0);
  return synthetic::File(synthetic::Guid(9), kFileTypeDriver, kFileAttribChecksum, data);
}

// FILE with FFS_ATTRIB_LARGE_FILE: the 32-byte header, its size in ExtendedSize, Size 0.
Bytes LargeHeader(const Bytes &file) {
  Bytes data(file.begin() + 24, file.end());
  Bytes large = synthetic::File(synthetic::Guid(8), kFileTypeDriver, kFileAttribLargeFile, {});
  large.resize(32, 0);
  large.insert(large.end(), data.begin(), data.end());
  uint64_t size = large.size();
  synthetic::Put(large, 24, &size, 8);
  Write24(&large[20], 0);
  SealFileChecksums(large);
  return large;
}

// A section of the 8-byte header although its size fits the 24-bit field.
Bytes ExtendedSection(uint8_t type, const Bytes &body) {
  Bytes section(8 + body.size());
  Write24(section.data(), kExtendedSizeMarker);
  section[3] = type;
  uint32_t size = uint32_t(section.size());
  synthetic::Put(section, 4, &size, 4);
  std::copy(body.begin(), body.end(), section.begin() + 8);
  return section;
}

// The synthetic image followed by a second volume holding FILE.
Bytes WithSecondVolume(const Bytes &file) {
  Bytes image = synthetic::Image();
  synthetic::Append(image, synthetic::Volume(0x100, 8, {file}));
  return image;
}

Bytes OfType(uint8_t type) {
  return synthetic::File(synthetic::Guid(0x30), type, 0, synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}));
}

Bytes DxeCoreFor(uint16_t machine) {
  return synthetic::File(synthetic::kDxeCoreName, kFileTypeDxeCore, 0,
                         synthetic::Sections({synthetic::Section(kSectionPe32, synthetic::Pe32(machine))}));
}

Bytes DriverFor(uint16_t machine) {
  return synthetic::File(synthetic::Guid(0x31), kFileTypeDriver, 0,
                         synthetic::Sections({synthetic::Section(kSectionPe32, synthetic::Pe32(machine))}));
}

synthetic::ImageShape Shape(void (*change)(synthetic::ImageShape &)) {
  synthetic::ImageShape shape;
  change(shape);
  return shape;
}

struct Refusal {
  const char *name;
  Bytes image;
  std::vector<Bytes> files;
  const char *message;  // the whole message starts with it
};

std::vector<Refusal> Refusals() {
  Bytes image = synthetic::Image();
  Bytes ffs = synthetic::DriverFile(1);
  Bytes blockMapOff = image;
  blockMapOff[synthetic::kLeadIn + 56] += 1;  // one block more than the length covers
  synthetic::ResealVolumeHeader(blockMapOff, synthetic::kLeadIn);
  return {
      {"truncated image",
       Resized(image, synthetic::kLeadIn + 0x1000),
       {ffs},
       "image.fd: volume at 0x40: volume length 0x2000 runs past the 0x1000 bytes there are"},
      {"foreign bytes", Bytes(0x4000, 0x5A), {ffs}, "image.fd: no firmware volume found"},
      {"volume header checksum",
       Damaged(image, synthetic::kLeadIn + 50, 0x01),
       {ffs},
       "image.fd: volume at 0x40: volume header checksum is wrong"},
      {"volume block map", blockMapOff, {ffs}, "image.fd: volume at 0x40: volume block map covers 0x2008 bytes"},
      {"outer file checksum",
       Damaged(synthetic::Image(Shape([](auto &s) { s.outerFileAttributes = 0x40; })), kOuterFile + 60, 0x10),
       {ffs},
       "image.fd: volume at 0x40: file at 0x48: data checksum is wrong"},
      {"compressed data cut",
       synthetic::Image(Shape([](auto &s) { s.damageCompressed = [](Bytes &c) { c.resize(c.size() - 8); }; })),
       {ffs},
       "image.fd: volume at 0x40: file 241D160F-322B-4039-474E-555C636A7178: compressed section: LZMA data does not "
       "decode"},
      {"compressed size unknown",
       synthetic::Image(Shape([](auto &s) { s.damageCompressed = [](Bytes &c) { std::fill(&c[5], &c[13], 0xFF); }; })),
       {ffs},
       "image.fd: volume at 0x40: file 241D160F-322B-4039-474E-555C636A7178: compressed section: LZMA header"},
      {"no DXE core",
       synthetic::Image(Shape([](auto &s) { s.dxeFiles = {synthetic::DriverFile(4)}; })),
       {ffs},
       "image.fd: no volume holds a compressed DXE volume"},
      {"DXE volume full",
       synthetic::Image(FullDxeVolume(true)),
       {ffs},
       "image.fd: no room in the DXE volume: 0x10 bytes free, the files need 0x"},
      {"outer volume full",
       TightImage(),
       {synthetic::DriverFile(1, 600, 1)},
       "image.fd: no room in the volume at 0x40"},
      {"file after the compressed one",
       synthetic::Image(Shape([](auto &s) { s.fileAfterOuterFile = true; })),
       {ffs},
       "image.fd: unknown layout"},
      {"GUID in the DXE volume",
       image,
       {synthetic::File(synthetic::kDxeCoreName, kFileTypeDriver, 0,
                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))},
       "a.ffs: file GUID E5DED7D0-F3EC-01FA-080F-161D242B3239 already present"},
      {"GUID in the outer volume",
       image,
       {synthetic::File(synthetic::kOuterFileName, kFileTypeDriver, 0,
                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))},
       "a.ffs: file GUID 241D160F-322B-4039-474E-555C636A7178 already present"},
      {"GUID given twice",
       image,
       {ffs, synthetic::DriverFile(2), ffs},
       "c.ffs: file GUID 160F0801-241D-322B-3940-474E555C636A also in a.ffs"},
      {"input header checksum", image, {Damaged(ffs, 2, 0x01)}, "a.ffs: header checksum is wrong"},
      {"input data checksum", image, {Damaged(ffs, 30, 0x01)}, "a.ffs: data checksum is wrong"},
      {"input cut", image, {Resized(ffs, ffs.size() - 4)}, "a.ffs: file size"},
      {"input padded after its last section", image, {PaddedAfterLastSection()}, "a.ffs: 0x2 bytes of padding"},
      {"input aligned beyond 8 bytes",
       image,
       {synthetic::File(synthetic::Guid(5), kFileTypeDriver, 0x08,
                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))},
       "a.ffs: asks for data alignment"},
      // An image whose early phases copy its volumes into regions of fixed size (OVMF: PEIFV and
      // DXEFV share the compressed section) must not see its DXE volume grow.
      {"DXE volume beside a PEI volume, full",
       synthetic::Image(Shape([](auto &s) {
         s = FullDxeVolume(false);
         s.peiFiles = {synthetic::PeiFile()};
       })),
       {ffs},
       "image.fd: no room in the DXE volume: 0x10 bytes free, the files need 0x"},
      {"GUID in another volume of the image, as OVMF's SECFV",
       WithSecondVolume(synthetic::File(synthetic::Guid(0x5E), kFileTypeSecurityCore, 0,
                                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))),
       {synthetic::File(synthetic::Guid(0x5E), kFileTypeDriver, 0,
                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))},
       "a.ffs: file GUID 736C655E-817A-8F88-969D-A4ABB2B9C0C7 already present"},
      {"GUID in the PEI volume",
       synthetic::Image(Shape([](auto &s) { s.peiFiles = {synthetic::PeiFile()}; })),
       {synthetic::File(synthetic::kPeiFileName, kFileTypeDriver, 0,
                        synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(4))}))},
       "a.ffs: file GUID B3ACA59E-C1BA-CFC8-D6DD-E4EBF2F90007 already present"},
      // Found by the firmware_image fuzz target: damage after the DXE volume went into the
      // output, which list then refused.
      {"damaged volume after the DXE volume",
       synthetic::Image(Shape([](auto &s) { s.damagedVolumeAfterDxe = true; })),
       {ffs},
       "image.fd: volume at 0x40: file 241D160F-322B-4039-474E-555C636A7178: compressed section: volume: volume "
       "header checksum is wrong"},
      {"input large-file header on a small file", image, {LargeHeader(ffs)}, "a.ffs: a large-file header on a file of"},
      {"input extended section header on a small section",
       image,
       {synthetic::File(synthetic::Guid(6), kFileTypeDriver, 0, ExtendedSection(kSectionRaw, Bytes(8, 1)))},
       "a.ffs: section at 0x18: an extended-size header on a section of 0x10 bytes"},
      {"input pad file", image, {OfType(kFileTypePad)}, "a.ffs: a file of type 0xF0 (FFS_PAD), which the DXE volume"},
      {"input of type 0xFF", image, {OfType(0xFF)}, "a.ffs: a file of type 0xFF (FFS), which the DXE volume"},
      {"input SEC core", image, {OfType(kFileTypeSecurityCore)}, "a.ffs: a file of type 0x3 (SECURITY_CORE)"},
      {"input PEI core", image, {OfType(kFileTypePeiCore)}, "a.ffs: a file of type 0x4 (PEI_CORE)"},
      {"input second DXE core", image, {OfType(kFileTypeDxeCore)}, "a.ffs: a file of type 0x5 (DXE_CORE)"},
      {"input PEIM", image, {OfType(kFileTypePeim)}, "a.ffs: a file of type 0x6 (PEIM)"},
      {"input driver without sections",
       image,
       {synthetic::File(synthetic::Guid(7), kFileTypeDriver, 0, {})},
       "a.ffs: a DRIVER file without sections"},
      {"input for another processor",
       synthetic::Image(Shape([](auto &s) { s.dxeFiles = {DxeCoreFor(pe_coff::kMachineAarch64)}; })),
       {DriverFor(pe_coff::kMachineX64)},
       "a.ffs: an image for X64 added to an image whose DXE core runs on AARCH64"},
  };
}

class AddFilesRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(AddFilesRefuses, WithOneMessageNamingTheFile) {
  std::string error;
  EXPECT_FALSE(Add(GetParam().image, GetParam().files, error));
  EXPECT_EQ(error.rfind(GetParam().message, 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, AddFilesRefuses, testing::ValuesIn(Refusals()), synthetic::CaseName());

// What fwimage adds may run on the image's processor, or anywhere (EBC); a driver whose image
// lies in a compressed section is taken as it is.
TEST(AddFiles, TakesAnImageForTheDxeCoresProcessorOrForEbc) {
  synthetic::ImageShape shape;
  shape.dxeFiles = {DxeCoreFor(pe_coff::kMachineAarch64)};
  Bytes image = synthetic::Image(shape);
  std::string error;
  EXPECT_TRUE(Add(image, {DriverFor(pe_coff::kMachineAarch64)}, error)) << error;
  EXPECT_TRUE(Add(image, {DriverFor(pe_coff::kMachineEbc)}, error)) << error;
}

// 40,000 nested GUID-defined sections overflowed the stack of the walk; it now stops at the
// bound and says where.
TEST(AddFiles, RefusesSectionsNestedPastTheBound) {
  Bytes nested = synthetic::Section(kSectionRaw, Bytes(4));
  for (int level = 0; level < 1000; ++level) nested = synthetic::GuidDefinedSection(synthetic::Guid(0x44), 0, nested);
  Bytes file = synthetic::File(synthetic::Guid(0x45), kFileTypeFreeform, 0, nested);
  Bytes image(synthetic::kLeadIn, 0);
  synthetic::Append(image, synthetic::Volume(AlignUp(0x48 + file.size(), 8), 8, {file}));
  synthetic::Append(image, synthetic::Image());
  std::string error, listing;
  EXPECT_FALSE(Add(image, {synthetic::DriverFile(1)}, error));
  EXPECT_NE(error.find("sections nested more than " + std::to_string(kMaxSectionNesting) + " deep"), std::string::npos)
      << error.substr(0, 300);
  EXPECT_EQ(error.rfind("image.fd: volume at 0x40: file ", 0), 0u) << error.substr(0, 300);
  EXPECT_NE(error.find(": section at 0x0: section at 0x0: section at 0x0: "), std::string::npos) << error.substr(0, 300);
}

// Damage in a section stream is reported where it is, not as a missing DXE volume.
TEST(AddFiles, ReportsDamagedSectionsWithTheirPath) {
  Bytes broken = synthetic::Section(kSectionRaw, Bytes(8));
  broken[0] = 0x40;  // runs past the end
  Bytes file = synthetic::File(synthetic::Guid(0x46), kFileTypeFreeform, 0,
                               synthetic::GuidDefinedSection(synthetic::Guid(0x47), 0, broken));
  Bytes image(synthetic::kLeadIn, 0);
  synthetic::Append(image, synthetic::Volume(0x100, 8, {file}));
  std::string error;
  EXPECT_FALSE(Add(image, {synthetic::DriverFile(1)}, error));
  EXPECT_EQ(error, "image.fd: volume at 0x40: file " + GuidText(synthetic::Guid(0x46)) +
                       ": section at 0x0: section at 0x0: size 0x40 runs past the end of the file")
      << error;
}

// A volume-image section after the LZMA section keeps its volume's 16-byte alignment when the
// LZMA section changes size (it moved by 4 bytes before, leaving the volume unaligned).
TEST(AddFiles, KeepsAVolumeAfterTheCompressedSectionAligned) {
  synthetic::ImageShape shape;
  shape.volumeAfterLzma = true;
  Bytes image = synthetic::Image(shape);
  Bytes pattern = synthetic::VolumeAfterLzma();
  auto volumeAt = [&](const Bytes &bytes) {
    return size_t(std::search(bytes.begin() + kOuterFile + 24, bytes.end(), pattern.begin(), pattern.begin() + 0x48) -
                  bytes.begin());
  };
  ASSERT_EQ(volumeAt(image) % 16, 0u);
  for (size_t rawSize : {1, 2, 3, 5, 7, 11, 13}) {
    std::string error;
    auto output = Add(image, {synthetic::DriverFile(1, rawSize * 37, 1)}, error);
    ASSERT_TRUE(output) << error;
    size_t at = volumeAt(*output);
    ASSERT_LT(at, output->size());
    EXPECT_EQ(at % 16, 0u) << "with a file of " << rawSize * 37 << " raw bytes";
    ASSERT_TRUE(FindVolumes(*output, error)) << error;
  }
}

// A full DXE volume whose compressed section is a few blocks short of what fwimage decodes: the
// growth an addition needs would take the section past it, so fwimage refuses rather than write
// an image its own reader refuses. (About 256 MiB decoded, and encoded once: a few seconds.)
TEST(AddFiles, RefusesToGrowASectionPastWhatItReadsBack) {
  synthetic::ImageShape shape = FullDxeVolume(false);
  const size_t margin = 4 * synthetic::kDxeBlock;
  // The raw sections come in whole 16-byte steps: the section ends at most 16 bytes short of
  // the bound less the margin.
  shape.rawBeforeDxe = kMaxDecodedSectionSize - synthetic::DecodedStream(shape).size() - margin - 15;
  shape.outerLength = 0x40000;  // room for the compressed section, about 40 KiB
  Bytes image = synthetic::Image(shape);
  std::string error;
  EXPECT_FALSE(Add(image, {synthetic::DriverFile(1, margin * 2)}, error));
  EXPECT_NE(error.find("image.fd: the compressed section would hold 0x"), std::string::npos) << error;
  EXPECT_NE(error.find("more than the 0x10000000 fwimage reads back"), std::string::npos) << error;
}

// The summary fwimage prints: files, free space before and after, growth.
TEST(AddFiles, SaysWhatItAddedAndHowTheFreeSpaceChanged) {
  std::string error;
  AddSummary summary;
  Bytes first = synthetic::DriverFile(1), second = synthetic::DriverFile(2, 37);
  std::vector<NamedBytes> files = {{"a.ffs", first}, {"b.ffs", second}};
  auto before = FindDxeVolume(synthetic::Image(), error);
  ASSERT_TRUE(before) << error;
  ASSERT_TRUE(AddFiles({"image.fd", synthetic::Image()}, files, error, &summary)) << error;
  EXPECT_EQ(summary.filesAdded, 2u);
  EXPECT_EQ(summary.freeBefore, before->dxe.length - before->dxe.freeOffset);
  size_t end = AlignUp(AlignUp(before->dxe.freeOffset, 8) + first.size(), 8) + second.size();
  EXPECT_EQ(summary.freeAfter, before->dxe.length - end);
  EXPECT_EQ(summary.lengthBefore, summary.lengthAfter);

  ASSERT_TRUE(AddFiles({"image.fd", synthetic::Image(FullDxeVolume(false))}, files, error, &summary)) << error;
  EXPECT_GT(summary.lengthAfter, summary.lengthBefore);
  EXPECT_GE(summary.freeAfter, sizeof(FileHeader));
}

}  // namespace
