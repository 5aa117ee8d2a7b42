// The size of a device path as firmware hands it to the handle database.
#pragma once

#include <cstddef>

namespace boardsim {

struct DevicePathExtent {
  // Bytes from the first node up to and including the end-of-entire-path node; 0 when the path
  // cannot be walked to its end.
  size_t size = 0;
  // The walk stopped because a node would run past the bytes it may read, not at a node shorter
  // than its header.
  bool pastReach = false;
};

// Walks the path at PATH node by node, reading no byte past PATH + REACH.
DevicePathExtent DevicePathSize(const void *path, size_t reach);

}  // namespace boardsim
