/*
 * Settles the kind of images first, because the default folder depends on it, then builds the
 * cache and asks it for absent files. Missing files still give true, so callers must look at
 * `choice.missing` themselves.
 */
#include "image_choice.h"

namespace boardsim {

bool ChooseImages(std::string_view kindName, ImageKind fallback, const std::string &folder,
                  const std::vector<std::string> &needed, ImageChoice &choice, std::string &error) {
  choice.kind = fallback;
  if (!kindName.empty() && !ParseImageKind(kindName, choice.kind)) {
    error = std::string(kindName) + ": not a kind of images; use host, aarch64 or x64";
    return false;
  }
  choice.directory = folder.empty() ? ImageCache::DefaultDirectory(choice.kind) : folder;
  choice.cache = std::make_unique<ImageCache>(choice.directory, choice.kind);
  choice.missing = choice.cache->MissingFiles(needed);
  return true;
}

}  // namespace boardsim
