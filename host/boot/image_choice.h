// Which build of the drivers a run boots, and where its images are: what the command line's
// --images and --image-dir (or the whole-boot fuzz target's environment) ask for.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../board/image_kind.h"
#include "../loader/image_cache.h"

namespace boardsim {

struct ImageChoice {
  ImageKind kind = ImageKind::kHost;
  std::string directory;
  std::unique_ptr<ImageCache> cache;
  std::vector<std::string> missing;  // files of the needed images the folder lacks, as paths
};

// `kindName` is "host", "aarch64", "x64", or "" for `fallback`; `folder` is "" for the build's
// folder of that kind. Makes the cache of that folder and lists what it lacks of the images
// `needed`. False, with `error`, for a name that is no kind of images.
bool ChooseImages(std::string_view kindName, ImageKind fallback, const std::string &folder,
                  const std::vector<std::string> &needed, ImageChoice &choice, std::string &error);

}  // namespace boardsim
