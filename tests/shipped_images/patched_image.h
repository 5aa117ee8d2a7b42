// Shipped images made to misbehave for a test: a copy of the build's images in a folder of the
// test's own, one of them with the first instructions of its entry point replaced.
#pragma once

#include <cstdint>
#include <filesystem>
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

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

}  // namespace boardsim::testing
