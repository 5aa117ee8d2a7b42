// Driver firmware files: what the builder makes, read back; and the files the strict reader
// must refuse, each broken in one way only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <firmware_volume/file_header.h>
#include <firmware_volume/firmware_file.h>

namespace firmware_volume {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr GuidBytes kName = {{0x90, 0x6a, 0x1d, 0xd4, 0x3d, 0x00, 0x75, 0x4b, 0x8c, 0x00, 0x35, 0x17, 0x64, 0x16, 0xdf, 0x38}};
const Bytes kTrueDepex = {kDepexTrue, kDepexEnd};

// The bytes run 1, 8, 15 and on. As 7 is odd, all 256 values pass before the pattern repeats, so a
// body read back a few bytes off does not compare equal. It is no real PE image: the builder has
// to take it as plain bytes.
Bytes Image(size_t size) {
  Bytes image(size);
  for (size_t i = 0; i < size; i++) image[i] = uint8_t(i * 7 + 1);
  return image;
}

// Uses EXPECT because a gtest ASSERT cannot leave a function that returns a value. After a failure
// the caller gets an empty file and has to stop by itself.
Bytes Build(const Bytes &depex, const Bytes &pe32, const std::string &name) {
  std::string error;
  auto file = BuildDriverFile({kName, depex, pe32, name}, error);
  EXPECT_TRUE(file) << error;
  return file.value_or(Bytes{});
}

// Every combination of section lengths modulo 4, so each section boundary is padded every way
// and the file ends on the UI section at every alignment.
TEST(DriverFile, ReadsBackAsDepexPe32AndUiEndingTheFile) {
  // With its 4-byte header the PE32 section takes 0x404 to 0x407 bytes, so 0, 3, 2 or 1 bytes of
  // padding precede the UI section. The depex sections take 6 or 7 bytes and need 2 or 1.
  for (size_t peSize : {0x400, 0x401, 0x402, 0x403}) {
    for (const std::string name : {"A", "Ab", "Abc", "PinDirectionDxe"}) {
      for (const Bytes &depex : {kTrueDepex, Bytes{kDepexFalse, kDepexNot, kDepexEnd}}) {
        SCOPED_TRACE(name + " with a PE32 of " + std::to_string(peSize) + " bytes, depex of " +
                     std::to_string(depex.size()));
        Bytes pe32 = Image(peSize);
        Bytes bytes = Build(depex, pe32, name);
        std::string error;
        auto file = ReadFirmwareFile(bytes, true, error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->name, kName);
        EXPECT_EQ(file->type, kFileTypeDriver);
        EXPECT_EQ(file->attributes, kFileAttribChecksum);
        ASSERT_EQ(file->sections.size(), 3u);
        EXPECT_EQ(file->sections[0].type, kSectionDxeDepex);
        EXPECT_EQ(file->sections[1].type, kSectionPe32);
        EXPECT_EQ(file->sections[2].type, kSectionUserInterface);
        auto data = [&](size_t i) {
          auto span = file->sections[i].Body(bytes);
          return Bytes(span.begin(), span.end());
        };
        EXPECT_EQ(data(0), depex);
        EXPECT_EQ(data(1), pe32);
        EXPECT_EQ(UiSectionText(data(2)), name);
        // Two bytes for each character and two for the NUL, so "Ab" takes 6.
        EXPECT_EQ(data(2).size(), 2 * name.size() + 2);
        EXPECT_EQ(file->sections[2].offset + file->sections[2].size, bytes.size());
        EXPECT_EQ(Read24(bytes.data() + offsetof(FileHeader, Size)), bytes.size());
      }
    }
  }
}

TEST(DriverFile, BuilderRefusesWhatWouldMakeABadFile) {
  const struct {
    const char *what;
    Bytes depex;
    std::string name;
  } cases[] = {
      {"a dependency without END", {kDepexTrue}, "Name"},
      {"an empty name", kTrueDepex, ""},
      {"a name with a control character", kTrueDepex, "Na\nme"},
  };
  for (const auto &c : cases) {
    std::string error;
    Bytes pe32 = Image(64);
    EXPECT_FALSE(BuildDriverFile({kName, c.depex, pe32, c.name}, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Changes FILE's size field to its byte count and seals both checksums again, so that only the
// damage a case made remains.
void Reseal(Bytes &file) {
  // The size goes in first because the header checksum covers it.
  Write24(file.data() + offsetof(FileHeader, Size), uint32_t(file.size()));
  SealFileChecksums(file);
}

// Where the sections of the file Build() makes with a 0x401-byte image and the name "Ab" lie.
constexpr size_t kDepexAt = sizeof(FileHeader);
// The header ends at 0x18. The depex section's 4 + 2 bytes end at 0x1E, padded to 0x20; the PE32
// section's 4 + 0x401 bytes end at 0x425, padded to 0x428.
constexpr size_t kUiAt = 0x428;

TEST(DriverFile, ReaderRefusesEachKindOfDamage) {
  // Two added zeros bring the file from 0x432 to 0x434 bytes, with no room for another section.
  // Six leave 4 bytes at 0x434, which read as a section header of size 0.
  const struct {
    const char *what;
    // Damage to section sizes or contents needs Reseal, or a checksum would be refused first. The
    // checksum cases leave it out on purpose, and so does the extra byte, where Reseal would make
    // the stated size right.
    std::function<void(Bytes &)> damage;
    const char *message;
  } cases[] = {
      {"padding after the last section",
       [](Bytes &f) { f.insert(f.end(), {0, 0}); Reseal(f); }, "padding after the last section"},
      {"a whole padding word after the last section",
       [](Bytes &f) { f.insert(f.end(), {0, 0, 0, 0, 0, 0}); Reseal(f); }, "section at"},
      {"a bad header checksum", [](Bytes &f) { f[offsetof(FileHeader, HeaderChecksum)] ^= 1; }, "header checksum"},
      {"a bad data checksum", [](Bytes &f) { f[kUiAt + 4] ^= 1; }, "data checksum"},
      {"a section past the end of the file",
       [](Bytes &f) { f[kUiAt] += 4; Reseal(f); }, "runs past the end of the file"},
      {"a section smaller than its header", [](Bytes &f) { f[kUiAt] = 2; Reseal(f); }, "too small"},
      {"a truncated header", [](Bytes &f) { f.resize(sizeof(FileHeader) - 1); }, "truncated"},
      {"bytes beyond the size the header states", [](Bytes &f) { f.push_back(0xFF); }, "is not the"},
      {"a file of an erase-polarity-0 volume",
       [](Bytes &f) { f[offsetof(FileHeader, State)] = CompleteFileState(false); }, "state"},
      {"a dependency without END",
       [](Bytes &f) { f[kDepexAt + 5] = kDepexTrue; Reseal(f); }, "no END"},
      {"a UI name without its NUL",
       [](Bytes &f) { f[f.size() - 2] = 'x'; Reseal(f); }, "NUL-terminated"},
  };
  const Bytes good = Build(kTrueDepex, Image(0x401), "Ab");
  // The cases change bytes at fixed offsets, so a different layout has to stop the test before
  // they hit the wrong ones.
  ASSERT_EQ(good.size(), kUiAt + 4 + 6);
  ASSERT_EQ(good[kUiAt + 3], kSectionUserInterface);
  std::string error;
  ASSERT_TRUE(ReadFirmwareFile(good, true, error)) << error;
  for (const auto &c : cases) {
    Bytes bad = good;
    c.damage(bad);
    error.clear();
    EXPECT_FALSE(ReadFirmwareFile(bad, true, error)) << c.what;
    // The message shows that the intended check refused the file, not another that met the damage
    // first.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace firmware_volume
