/*
 * Measures a device path by hopping from node to node, checking header and length against the
 * remaining reach first.
 */
#include "device_path_size.h"

#include <cstdint>

#include <uefi/device_path_nodes.h>

namespace boardsim {

DevicePathExtent DevicePathSize(const void *path, size_t reach) {
  constexpr size_t kHeader = 4;
  const auto *bytes = static_cast<const uint8_t *>(path);
  for (size_t at = 0;;) {
    if (reach - at < kHeader) return {0, true};
    // The low byte comes first: bytes 0x04 0x01 give 260.
    size_t length = size_t(bytes[at + 2]) | size_t(bytes[at + 3]) << 8;
    if (length < kHeader) return {0, false};
    if (length > reach - at) return {0, true};
    bool end = bytes[at] == END_DEVICE_PATH_TYPE && bytes[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    at += length;
    if (end) return {at, false};
  }
}

}  // namespace boardsim
