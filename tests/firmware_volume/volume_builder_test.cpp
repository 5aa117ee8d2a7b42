// The volume builder: its volumes read back file for file, and what it refuses to hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <firmware_volume/firmware_file.h>
#include <firmware_volume/volume_builder.h>
#include <firmware_volume/volume_reader.h>

namespace firmware_volume {
namespace {

using Bytes = std::vector<uint8_t>;

// A failed build is recorded with its error and yields an empty file, so the calling test runs on
// instead of stopping here.
Bytes DriverFile(uint8_t guidByte, size_t imageSize, const std::string &name) {
  GuidBytes guid{};
  for (uint8_t &b : guid.bytes) b = guidByte;
  Bytes depex = {kDepexTrue, kDepexEnd};
  Bytes image(imageSize, 0x5A);
  std::string error;
  auto file = BuildDriverFile({guid, depex, image, name}, error);
  EXPECT_TRUE(file) << error;
  return file.value_or(Bytes{});
}

// Files of odd sizes, so every file after the first needs erased bytes before it.
TEST(VolumeBuilder, ReadsBackEveryFileAlignedWithErasedBytesAround) {
  std::vector<Bytes> files = {DriverFile(1, 0x1001, "A"), DriverFile(2, 0x203, "Abc"), DriverFile(3, 0x2FF0, "Ab")};
  std::string error;
  auto volume = BuildVolume(files, error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(volume->size() % kVolumeBlockSize, 0u);

  auto read = ReadVolume(*volume, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->length, volume->size());
  EXPECT_TRUE(read->erasePolarity);
  EXPECT_EQ(read->fileSystem, kFfs2FileSystem);
  ASSERT_EQ(read->files.size(), files.size());
  // The end of the last thing seen, first the header and then each file, carries the walk along,
  // so no gap or file goes unchecked.
  size_t end = read->headerLength;
  for (size_t i = 0; i < files.size(); i++) {
    const FileHeaderFields &file = read->files[i];
    EXPECT_EQ(file.offset, AlignUp(end, kFileAlignment)) << i;
    for (size_t at = end; at < file.offset; at++) EXPECT_EQ((*volume)[at], 0xFF) << at;
    // Compared as a bool, so a mismatch reports the file's index and not the bytes of both
    // vectors.
    EXPECT_TRUE(Bytes(volume->begin() + long(file.offset), volume->begin() + long(file.offset + file.size)) == files[i])
        << i;
    end = file.offset + file.size;
  }
  // Free space starts right at the last file's end, not rounded up to the file alignment.
  EXPECT_EQ(read->freeOffset, end);
  // ASSERT stops at the first written byte, where EXPECT would report each one in the tail.
  for (size_t at = end; at < volume->size(); at++) ASSERT_EQ((*volume)[at], 0xFF) << at;
}

TEST(VolumeBuilder, AnEmptyVolumeIsOneErasedBlock) {
  std::string error;
  auto volume = BuildVolume({}, error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(volume->size(), kVolumeBlockSize);
  auto read = ReadVolume(*volume, error);
  ASSERT_TRUE(read) << error;
  EXPECT_TRUE(read->files.empty());
}

TEST(VolumeBuilder, RefusesADuplicateGuidAndAFileTheStrictReaderRefuses) {
  // Its GUID bytes differ from those of the file it is paired with, so the refusal has to come
  // from the trailing byte.
  Bytes padded = DriverFile(2, 0x100, "Abc");
  padded.push_back(0);  // a byte beyond the file's size
  // The messages count files from 1, so in both cases the second file must be the one named.
  const struct {
    const char *what;
    std::vector<Bytes> files;
    const char *message;
  } cases[] = {
      {"the same GUID twice", {DriverFile(1, 0x100, "A"), DriverFile(1, 0x200, "B")}, "file 2: GUID"},
      {"a file with a trailing byte", {DriverFile(1, 0x100, "A"), padded}, "file 2: file size"},
  };
  for (const auto &c : cases) {
    std::string error;
    EXPECT_FALSE(BuildVolume(c.files, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace firmware_volume
