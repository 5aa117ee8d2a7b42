// The firmware files and volumes this build made, read with our own strict reader and compared
// with what they were made from: the .efi next to them, and the GUID and dependency bytes each
// module file declares, taken from the driver's host image (the same declaration compiled by the
// host compiler). The QEMU ports' files must differ from the shipped ones by the QEMU term only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <uefi/base.h>
#include <platform/ports/qemu_platform_ready.h>

#include <algorithm>
#include <cstring>
#include <set>

#include <file_io/file_io.h>
#include <firmware_volume/firmware_file.h>
#include <firmware_volume/volume_reader.h>

#include "built_images.h"

namespace {

using namespace firmware_volume;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string &path) {
  std::string error;
  std::optional<Bytes> bytes = file_io::ReadWholeFile(path, error);
  EXPECT_TRUE(bytes) << error;
  return bytes.value_or(Bytes());
}

std::string WithExtension(const std::string &path, const std::string &extension) {
  return path.substr(0, path.rfind('.')) + extension;
}

std::string QemuPath(const BuiltImage &image, const std::string &name) {
  return std::string(QEMU_IMAGE_DIR) + "/" + image.architecture + "/" + name + ".ffs";
}

GuidBytes ToBytes(const EFI_GUID &guid) {
  GuidBytes bytes;
  std::memcpy(bytes.bytes, &guid, sizeof bytes.bytes);  // the host is little-endian, as firmware
  return bytes;
}

const GuidBytes kQemuReady = ToBytes(EFI_GUID QEMU_PLATFORM_READY_PROTOCOL_GUID);

// What the module file of NAME declares, as its host image exports it.
struct Declared {
  GuidBytes guid;
  Bytes depex;
};

Declared DeclaredBy(const std::string &name) {
  std::string path = std::string(HOST_IMAGE_DIR) + "/" + name + ".so";
  void *image = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  Declared declared{};
  EXPECT_NE(image, nullptr) << dlerror();
  if (image == nullptr) return declared;
  auto *guid = static_cast<const EFI_GUID *>(dlsym(image, "gEfiCallerIdGuid"));
  auto *depex = static_cast<const uint8_t *>(dlsym(image, "gDxeDependency"));
  auto *size = static_cast<const UINTN *>(dlsym(image, "gDxeDependencySize"));
  EXPECT_TRUE(guid && depex && size) << name << " exports no declaration";
  if (guid && depex && size) declared = {ToBytes(*guid), Bytes(depex, depex + *size)};
  dlclose(image);
  return declared;
}

struct ReadFile {
  Bytes bytes;
  FirmwareFile file;
  Bytes Section(size_t index) const {
    auto data = file.sections.at(index).Body(bytes);
    return Bytes(data.begin(), data.end());
  }
};

std::optional<ReadFile> ReadFfs(const std::string &path) {
  ReadFile read{ReadBytes(path), {}};
  std::string error;
  auto file = ReadFirmwareFile(read.bytes, true, error);
  EXPECT_TRUE(file) << path << ": " << error;
  if (!file) return std::nullopt;
  read.file = *file;
  return read;
}

// The GUIDs that PUSH names in DEPEX.
std::vector<GuidBytes> PushedGuids(const Bytes &depex) {
  std::vector<GuidBytes> guids;
  for (size_t at = 0; at < depex.size(); at++) {
    if (depex[at] != kDepexPush && depex[at] != kDepexBefore && depex[at] != kDepexAfter) continue;
    GuidBytes guid;
    std::memcpy(guid.bytes, depex.data() + at + 1, sizeof guid.bytes);
    guids.push_back(guid);
    at += sizeof guid.bytes;
  }
  return guids;
}

class FirmwareFileCheck : public testing::TestWithParam<BuiltImage> {};

TEST_P(FirmwareFileCheck, IsADriverFileOfTheDeclaredGuidDependencyImageAndName) {
  const BuiltImage &image = GetParam();
  auto read = ReadFfs(WithExtension(image.path, ".ffs"));
  ASSERT_TRUE(read);
  Declared declared = DeclaredBy(image.name);
  EXPECT_EQ(GuidText(read->file.name), GuidText(declared.guid));
  EXPECT_EQ(read->file.type, kFileTypeDriver);
  ASSERT_EQ(read->file.sections.size(), 3u);
  EXPECT_EQ(read->file.sections[0].type, kSectionDxeDepex);
  EXPECT_EQ(read->file.sections[1].type, kSectionPe32);
  EXPECT_EQ(read->file.sections[2].type, kSectionUserInterface);
  EXPECT_EQ(read->Section(0), declared.depex);
  EXPECT_TRUE(read->Section(1) == ReadBytes(image.path)) << "the PE32 section is not the .efi";
  EXPECT_EQ(UiSectionText(read->Section(2)), image.name);
}

// What ships names nothing that exists only under QEMU; the QEMU ports' files add exactly the
// wait for the QEMU platform driver to the same expression, and keep the file's GUID.
TEST_P(FirmwareFileCheck, OnlyTheQemuPortsWaitForTheQemuPlatformDriver) {
  const BuiltImage &image = GetParam();
  auto shipped = ReadFfs(WithExtension(image.path, ".ffs"));
  auto qemu = ReadFfs(QemuPath(image, image.name));
  ASSERT_TRUE(shipped && qemu);
  Bytes depex = shipped->Section(0);
  for (const GuidBytes &guid : PushedGuids(depex)) EXPECT_NE(GuidText(guid), GuidText(kQemuReady));

  Bytes expected(depex.begin(), depex.end() - 1);
  expected.push_back(kDepexPush);
  expected.insert(expected.end(), std::begin(kQemuReady.bytes), std::end(kQemuReady.bytes));
  expected.insert(expected.end(), {kDepexAnd, kDepexEnd});
  EXPECT_EQ(qemu->Section(0), expected);
  EXPECT_EQ(qemu->file.name, shipped->file.name);
}

INSTANTIATE_TEST_SUITE_P(Built, FirmwareFileCheck, testing::ValuesIn(BuiltImages()),
                         [](const testing::TestParamInfo<BuiltImage> &info) { return ImageTestName(info.param); });

std::vector<std::string> Architectures() {
  std::set<std::string> architectures;
  for (const BuiltImage &image : BuiltImages()) architectures.insert(image.architecture);
  return {architectures.begin(), architectures.end()};
}

class VolumeCheck : public testing::TestWithParam<std::string> {};

TEST_P(VolumeCheck, HoldsEveryDriverFileAsBuiltInItsOwnOrder) {
  std::string directory = std::string(FIRMWARE_IMAGE_DIR) + "/" + GetParam();
  Bytes bytes = ReadBytes(directory + "/PlatformDrivers.fv");
  std::string error;
  auto volume = ReadVolume(bytes, error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(volume->length, bytes.size());
  EXPECT_TRUE(volume->erasePolarity);
  EXPECT_EQ(volume->fileSystem, kFfs2FileSystem);

  std::vector<BuiltImage> images;
  for (const BuiltImage &image : BuiltImages())
    if (image.architecture == GetParam()) images.push_back(image);
  ASSERT_EQ(volume->files.size(), images.size());
  for (size_t index = 0; index < images.size(); index++) {
    const FileHeaderFields &file = volume->files[index];
    SCOPED_TRACE(images[index].name);
    EXPECT_EQ(file.offset % kFileAlignment, 0u);
    Bytes inVolume(bytes.begin() + long(file.offset), bytes.begin() + long(file.offset + file.size));
    EXPECT_TRUE(inVolume == ReadBytes(WithExtension(images[index].path, ".ffs")));
  }
}

// Every driver and the QEMU platform driver has a file GUID of its own.
TEST_P(VolumeCheck, FileGuidsAreDistinct) {
  std::set<std::string> guids;
  size_t count = 0;
  for (const BuiltImage &image : BuiltImages()) {
    if (image.architecture != GetParam()) continue;
    auto read = ReadFfs(WithExtension(image.path, ".ffs"));
    ASSERT_TRUE(read);
    guids.insert(GuidText(read->file.name));
    count++;
  }
  auto platform = ReadFfs(std::string(QEMU_IMAGE_DIR) + "/" + GetParam() + "/QemuPlatformDxe.ffs");
  ASSERT_TRUE(platform);
  guids.insert(GuidText(platform->file.name));
  EXPECT_EQ(guids.size(), count + 1);
}

// The driver the QEMU ports' drivers wait for must not wait for itself.
TEST_P(VolumeCheck, QemuPlatformDriverDoesNotWaitForItsOwnReadyProtocol) {
  auto platform = ReadFfs(std::string(QEMU_IMAGE_DIR) + "/" + GetParam() + "/QemuPlatformDxe.ffs");
  ASSERT_TRUE(platform);
  ASSERT_EQ(platform->file.sections.size(), 3u);
  for (const GuidBytes &guid : PushedGuids(platform->Section(0))) EXPECT_NE(GuidText(guid), GuidText(kQemuReady));
}

INSTANTIATE_TEST_SUITE_P(Built, VolumeCheck, testing::ValuesIn(Architectures()),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
