// Which build of the drivers a boot runs: the host build (shared objects of this machine's own
// code) or the images that ship, run on a CPU emulator for their architecture.
#pragma once

#include <string_view>

namespace boardsim {

enum class ImageKind { kHost, kAarch64, kX64 };

// "host", "aarch64" or "x64": the kind as board files, the command line and reports name it.
inline const char *ImageKindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kAarch64: return "aarch64";
    case ImageKind::kX64: return "x64";
    case ImageKind::kHost: break;
  }
  return "host";
}
// False for a name that is no kind.
inline bool ParseImageKind(std::string_view name, ImageKind &kind) {
  for (ImageKind candidate : {ImageKind::kHost, ImageKind::kAarch64, ImageKind::kX64}) {
    if (name == ImageKindName(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace boardsim
