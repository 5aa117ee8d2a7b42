#include "patched_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include <firmware_volume/firmware_file.h>

#include "loader/pe_image.h"

namespace boardsim::testing {

std::string ShippedImageFolder(ImageKind kind) { return ImageCache::DefaultDirectory(kind); }

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::filesystem::path FolderWithPatchedEntry(ImageKind kind, const std::string &driver, const std::vector<uint8_t> &code) {
  static std::atomic<int> made{0};
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("shipped-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  std::filesystem::create_directories(folder);
  for (const auto &entry : std::filesystem::directory_iterator(ShippedImageFolder(kind))) {
    std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".efi" && extension != ".ffs")) continue;
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<uint8_t> pe = ReadFileBytes(folder / (driver + ".efi"));
  std::string error;
  auto layout = ReadPeImage(pe, kind == ImageKind::kAarch64 ? pe_coff::kMachineAarch64 : pe_coff::kMachineX64, error);
  EXPECT_TRUE(layout.has_value()) << error;
  if (!layout) return folder;
  for (const PeSection &section : layout->sections) {
    if (layout->entryPoint < section.virtualAddress || layout->entryPoint >= section.virtualAddress + section.rawSize)
      continue;
    std::memcpy(pe.data() + section.rawOffset + (layout->entryPoint - section.virtualAddress), code.data(), code.size());
  }
  WriteFileBytes(folder / (driver + ".efi"), pe);

  std::vector<uint8_t> ffs = ReadFileBytes(folder / (driver + ".ffs"));
  auto file = firmware_volume::ReadFirmwareFile(ffs, true, error);
  EXPECT_TRUE(file.has_value()) << error;
  if (!file) return folder;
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
  EXPECT_TRUE(rebuilt.has_value()) << error;
  if (rebuilt) WriteFileBytes(folder / (driver + ".ffs"), *rebuilt);
  return folder;
}

}  // namespace boardsim::testing
