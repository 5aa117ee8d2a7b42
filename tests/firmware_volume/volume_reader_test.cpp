// Reading a volume: its files and free space, and the damage it must refuse.
#include <firmware_volume/volume_reader.h>

#include <gtest/gtest.h>

#include <firmware_volume/file_header.h>

#include "synthetic_image.h"

namespace {

using synthetic::Bytes;
using namespace firmware_volume;

// The volume header takes 0x48 bytes, already a multiple of 8, so the first file follows with no
// gap.
constexpr size_t kFirstFile = 0x48;

Bytes TwoFileVolume() {
  return synthetic::Volume(0x400, 0x40, {synthetic::DriverFile(1), synthetic::DriverFile(2, 30)});
}

TEST(VolumeReader, ListsFilesAndFreeSpace) {
  Bytes bytes = TwoFileVolume();
  bytes.resize(bytes.size() + 16, 0x00);  // what follows the volume is not part of it
  std::string error;
  auto volume = ReadVolume(bytes, error);
  ASSERT_TRUE(volume) << error;
  // The 16 added bytes are 0x00, not the erased 0xFF, so reading past the stated length would show
  // up as written free space.
  EXPECT_EQ(volume->length, 0x400u);
  EXPECT_EQ(volume->headerLength, kFirstFile);
  EXPECT_TRUE(volume->erasePolarity);
  EXPECT_EQ(volume->fileSystem, kFfs2FileSystem);
  size_t firstSize = synthetic::DriverFile(1).size(), secondSize = synthetic::DriverFile(2, 30).size();
  ASSERT_EQ(volume->files.size(), 2u);
  EXPECT_EQ(volume->files[0].name, synthetic::Guid(1));
  EXPECT_EQ(volume->files[0].type, kFileTypeDriver);
  EXPECT_EQ(volume->files[0].attributes, kFileAttribChecksum);
  EXPECT_EQ(volume->files[0].offset, kFirstFile);
  EXPECT_EQ(volume->files[0].size, firstSize);
  EXPECT_EQ(volume->files[0].headerSize, sizeof(FileHeader));
  // The second file starts at the next multiple of 8, while free space starts at its bare end: a
  // first file ending at 0x8D would put the second at 0x90.
  EXPECT_EQ(volume->files[1].offset, AlignUp(kFirstFile + firstSize, 8));
  EXPECT_EQ(volume->freeOffset, volume->files[1].offset + secondSize);
}

TEST(VolumeReader, LeavesOutDeletedFilesButNotTheirSpace) {
  Bytes bytes = TwoFileVolume();
  // With erased bytes 0xFF, state bits are stored inverted, so the complement marks the deleted
  // bit as set along with the low three. The header checksum leaves this byte out, so nothing is
  // resealed.
  bytes[kFirstFile + offsetof(FileHeader, State)] = uint8_t(~(0x07 | kFileDeleted));
  std::string error;
  auto volume = ReadVolume(bytes, error);
  ASSERT_TRUE(volume) << error;
  ASSERT_EQ(volume->files.size(), 1u);
  // Finding the second file shows that the deleted one's size is still used to step over it.
  EXPECT_EQ(volume->files[0].name, synthetic::Guid(2));
}

TEST(VolumeReader, StartsFilesAfterTheExtensionHeader) {
  // The extension header sits in a pad file's data; files begin 8-byte aligned after it.
  Bytes ext(20, 0x11);
  uint32_t extSize = 20;
  std::memcpy(&ext[16], &extSize, 4);
  Bytes pad = synthetic::File(
      GuidBytes{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      kFileTypePad, 0, ext);
  Bytes bytes = synthetic::Volume(0x400, 0x40, {pad, synthetic::DriverFile(1)});
  // The pad file's own 24-byte header comes first, so the extension header is at 0x48 + 24 = 0x60.
  uint16_t extOffset = kFirstFile + 24;
  std::memcpy(&bytes[52], &extOffset, 2);
  synthetic::ResealVolumeHeader(bytes, 0);
  std::string error;
  auto volume = ReadVolume(bytes, error);
  ASSERT_TRUE(volume) << error;
  ASSERT_EQ(volume->files.size(), 1u);
  // 0x60 + 20 = 0x74, which rounds up to 0x78.
  EXPECT_EQ(volume->files[0].offset, AlignUp(extOffset + 20, 8));
}

// A small driver file written with the 32-byte header of FFS_ATTRIB_LARGE_FILE.
Bytes LargeFile() {
  Bytes data = synthetic::Sections({synthetic::Section(kSectionRaw, Bytes(16, 1))});
  Bytes file = synthetic::File(synthetic::Guid(3), kFileTypeDriver, kFileAttribLargeFile, {});
  // The 24-byte header grows by 8 bytes for the 64-bit size, so the total below counts all 32
  // header bytes and the data.
  file.resize(32, 0);
  file.insert(file.end(), data.begin(), data.end());
  uint64_t size = file.size();
  std::memcpy(&file[24], &size, 8);
  Write24(&file[20], 0);
  // Sealing comes last because the header checksum covers both size fields written above.
  SealFileChecksums(file);
  return file;
}

struct Damage {
  const char *name;
  void (*apply)(Bytes &);
  const char *message;
};

// Rows that change the volume header to reach a later check reseal it, or the header checksum
// would be blamed first. The signature row does not, since its message must come before the
// checksum's.
const Damage kDamages[] = {
    {"no signature", [](Bytes &b) { b[40] = 'X'; }, "no volume signature"},
    {"header checksum", [](Bytes &b) { b[50] ^= 1; }, "volume header checksum is wrong"},
    {"cut short", [](Bytes &b) { b.resize(0x300); }, "volume length 0x400 runs past the 0x300 bytes"},
    {"length beyond the block map",
     [](Bytes &b) {
       // The buffer grows too, so the new length fits it and only the block map disagrees.
       b[33] = 0x08;  // FvLength 0x800
       b.resize(0x800, 0xFF);
       synthetic::ResealVolumeHeader(b, 0);
     },
     "block map covers 0x400 bytes, its length says 0x800"},
    {"foreign file system",
     [](Bytes &b) {
       b[16] ^= 1;
       synthetic::ResealVolumeHeader(b, 0);
     },
     "is not FFS"},
    {"file header checksum", [](Bytes &b) { b[kFirstFile] ^= 1; }, "file at 0x48: header checksum is wrong"},
    {"file data checksum", [](Bytes &b) { b[kFirstFile + 40] ^= 1; }, "file at 0x48: data checksum is wrong"},
    {"file out of the volume", [](Bytes &b) { b[kFirstFile + 22] = 0x01; }, "file at 0x48: size 0x1"},
    {"file smaller than its header", [](Bytes &b) { b[kFirstFile + 20] = 4, b[kFirstFile + 21] = 0; },
     "file at 0x48: size 0x4 is smaller than the file's header"},
    {"incomplete file", [](Bytes &b) { b[kFirstFile + 23] = 0xFE; }, "file at 0x48: file is incomplete"},
    {"free space written", [](Bytes &b) { b[0x3F0] = 0; }, "is not erased"},
    {"extension header size that wraps in 32 bits",
     [](Bytes &b) {
       uint16_t extOffset = kFirstFile;
       // Added to the offset 0x48 in 32 bits this wraps to 0x30, which would look like an end
       // inside the volume.
       uint32_t extSize = 0xFFFFFFE8;
       std::memcpy(&b[52], &extOffset, 2);
       std::memcpy(&b[kFirstFile + 16], &extSize, 4);
       synthetic::ResealVolumeHeader(b, 0);
     },
     "volume extension header size 0xFFFFFFE8 is wrong"},
    {"large-file header in an FFS2 volume", [](Bytes &b) { b = synthetic::Volume(0x400, 0x40, {LargeFile()}); },
     "file at 0x48: a large-file header on a file of 0x"},
};

class VolumeDamage : public testing::TestWithParam<Damage> {};

TEST_P(VolumeDamage, IsRefused) {
  Bytes bytes = TwoFileVolume();
  GetParam().apply(bytes);
  std::string error;
  EXPECT_FALSE(ReadVolume(bytes, error));
  // The message must match too, so a volume refused for some other reason fails the case.
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeDamage, testing::ValuesIn(kDamages), synthetic::CaseName());

}  // namespace
