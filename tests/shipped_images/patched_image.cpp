/*
 * Gives each test its own temporary copy of the shipped images, so machine code can be overwritten
 * without touching the originals. Patches go through one path: an offset from the image's start is
 * mapped to a place in the .efi file, the changed bytes are written back, and the driver's .ffs is
 * rebuilt around them. Offsets are read from the copy on disk at the time of the call. The folder
 * lives as long as its PatchedImages object; FolderWithPatchedEntry hands out one that outlives
 * it.
 */
#include "patched_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>

#include <firmware_volume/firmware_file.h>

#include "loader/pe_image.h"

namespace boardsim::testing {

std::string ShippedImageFolder(ImageKind kind) { return ImageCache::DefaultDirectory(kind); }

// A file that cannot be opened gives an empty vector, not an exception.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Truncating matters when the new content is shorter: no tail of the old file may remain.
void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

// The process id keeps parallel test processes apart, and the atomic counter keeps calls within
// one process apart.
std::filesystem::path FreshFolder() {
  static std::atomic<int> made{0};
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("shipped-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  std::filesystem::create_directories(folder);
  return folder;
}

// An image that cannot be read marks the test failed but does not stop it, so callers must check
// the result before using it.
std::optional<PeLayout> LayoutOf(ImageKind kind, const std::vector<uint8_t> &pe) {
  std::string error;
  auto layout = ReadPeImage(pe, kind == ImageKind::kAarch64 ? pe_coff::kMachineAarch64 : pe_coff::kMachineX64, error);
  EXPECT_TRUE(layout.has_value()) << error;
  return layout;
}

}  // namespace

PatchedImages::PatchedImages(ImageKind kind, bool companions) : kind_(kind), folder_(FreshFolder()) {
  for (const auto &entry : std::filesystem::directory_iterator(ShippedImageFolder(kind))) {
    std::string extension = entry.path().extension().string();
    bool wanted = extension == ".efi" || extension == ".ffs" || (companions && extension == ".debug");
    if (!entry.is_regular_file() || !wanted) continue;
    std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

PatchedImages::~PatchedImages() { std::filesystem::remove_all(folder_); }

uint32_t PatchedImages::EntryOffset(const std::string &driver) const {
  auto layout = LayoutOf(kind_, ReadFileBytes(folder_ / (driver + ".efi")));
  return layout ? layout->entryPoint : 0;
}

// Returns the start of the first section that is writable and not executable, or 0 after recording
// a failure.
uint32_t PatchedImages::DataOffset(const std::string &driver) const {
  auto layout = LayoutOf(kind_, ReadFileBytes(folder_ / (driver + ".efi")));
  if (!layout) return 0;
  for (const PeSection &section : layout->sections) {
    if (section.writable && !section.executable) return section.virtualAddress;
  }
  ADD_FAILURE() << driver << " has no data section";
  return 0;
}

void PatchedImages::PatchEntry(const std::string &driver, const std::vector<uint8_t> &code) {
  PatchCode(driver, EntryOffset(driver), code);
}

void PatchedImages::PatchCode(const std::string &driver, uint32_t offset, const std::vector<uint8_t> &code) {
  PatchFile(driver, [&](std::vector<uint8_t> &pe) {
    auto layout = LayoutOf(kind_, pe);
    if (!layout) return;
    for (const PeSection &section : layout->sections) {
      // Bounded by rawSize because only those bytes exist in the file. With virtualAddress 0x1000
      // and rawOffset 0x400, offset 0x1234 lands at file position 0x634.
      if (offset < section.virtualAddress || offset >= section.virtualAddress + section.rawSize) continue;
      std::memcpy(pe.data() + section.rawOffset + (offset - section.virtualAddress), code.data(), code.size());
    }
  });
}

// The same changed bytes go into the .efi and the .ffs, so the two forms of the driver stay in
// step.
void PatchedImages::PatchFile(const std::string &driver, const std::function<void(std::vector<uint8_t> &)> &change) {
  std::vector<uint8_t> pe = ReadFileBytes(folder_ / (driver + ".efi"));
  change(pe);
  WriteFileBytes(folder_ / (driver + ".efi"), pe);
  RebuildFirmwareFile(driver, pe);
}

// The file name and dependency expression are carried over from the existing .ffs; only the PE is
// replaced, and the UI name is set from the driver's name.
void PatchedImages::RebuildFirmwareFile(const std::string &driver, const std::vector<uint8_t> &pe) {
  std::string error;
  std::vector<uint8_t> ffs = ReadFileBytes(folder_ / (driver + ".ffs"));
  auto file = firmware_volume::ReadFirmwareFile(ffs, true, error);
  ASSERT_TRUE(file.has_value()) << error;
  firmware_volume::DriverFileContents contents;
  contents.name = file->name;
  contents.pe32 = pe;
  contents.uiName = driver;
  std::vector<uint8_t> depex;
  for (const auto &section : file->sections) {
    if (section.type == firmware_volume::kSectionDxeDepex) {
      auto data = section.Body(ffs);
      depex.assign(data.begin(), data.end());
    }
  }
  contents.depex = depex;
  auto rebuilt = firmware_volume::BuildDriverFile(contents, error);
  ASSERT_TRUE(rebuilt.has_value()) << error;
  WriteFileBytes(folder_ / (driver + ".ffs"), *rebuilt);
}

std::filesystem::path FolderWithPatchedEntry(ImageKind kind, const std::string &driver, const std::vector<uint8_t> &code) {
  // The folder is the caller's to remove: the patched images are copied out of one that goes.
  std::filesystem::path folder = FreshFolder();
  PatchedImages images(kind);
  images.PatchEntry(driver, code);
  // Copied only after patching, so both the patched .efi and its rebuilt .ffs are taken along.
  for (const auto &entry : std::filesystem::directory_iterator(images.folder())) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  return folder;
}

// Emits each word lowest byte first, whatever the host's byte order: 0xD65F03C0 becomes C0 03 5F
// D6.
std::vector<uint8_t> Aarch64Code(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(word >> (8 * i)));
  }
  return bytes;
}

}  // namespace boardsim::testing
