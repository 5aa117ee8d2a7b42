// Shipped images made to misbehave for a test: a copy of the build's images in a folder of the
// test's own, one of them with the first instructions of its entry point replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/image_kind.h"
#include "loader/image_cache.h"

namespace boardsim::testing {

// The build's folder of shipped images of KIND.
std::string ShippedImageFolder(ImageKind kind);

// A fresh folder with every shipped image of KIND, where DRIVER's entry point starts with CODE
// and its firmware file carries the patched image.
std::filesystem::path FolderWithPatchedEntry(ImageKind kind, const std::string &driver, const std::vector<uint8_t> &code);

// A copy of the build's shipped images of one kind in a folder of the test's own, gone with
// this object, whose images a test changes one by one; each firmware file carries its image.
class PatchedImages {
 public:
  // With COMPANIONS, each image's debug companion (NAME.debug) is copied beside it.
  explicit PatchedImages(ImageKind kind, bool companions = false);
  ~PatchedImages();
  PatchedImages(const PatchedImages &) = delete;
  PatchedImages &operator=(const PatchedImages &) = delete;

  const std::filesystem::path &folder() const { return folder_; }
  // Where DRIVER's entry point and its first writable section (its data) lie in the image.
  uint32_t EntryOffset(const std::string &driver) const;
  uint32_t DataOffset(const std::string &driver) const;
  // Replaces the first bytes of DRIVER's entry point with CODE.
  void PatchEntry(const std::string &driver, const std::vector<uint8_t> &code);
  // Replaces DRIVER's code at OFFSET in the image with CODE.
  void PatchCode(const std::string &driver, uint32_t offset, const std::vector<uint8_t> &code);
  // Changes DRIVER's image file as CHANGE says (its headers, say).
  void PatchFile(const std::string &driver, const std::function<void(std::vector<uint8_t> &)> &change);

 private:
  void RebuildFirmwareFile(const std::string &driver, const std::vector<uint8_t> &pe);

  ImageKind kind_;
  std::filesystem::path folder_;
};

// Guest code, assembled by hand.
std::vector<uint8_t> Aarch64Code(std::initializer_list<uint32_t> words);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

}  // namespace boardsim::testing
