#include "device_path_size.h"

#include <cstdint>

#include <uefi/device_path_nodes.h>

namespace boardsim {

size_t DevicePathSize(const void *path) {
  const auto *bytes = static_cast<const uint8_t *>(path);
  size_t at = 0;
  for (;;) {
    size_t length = size_t(bytes[at + 2]) | size_t(bytes[at + 3]) << 8;
    if (length < 4) return 0;
    at += length;
    if (bytes[at - length] == END_DEVICE_PATH_TYPE && bytes[at - length + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return at;
    }
  }
}

}  // namespace boardsim
